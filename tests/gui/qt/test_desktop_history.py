#!/usr/bin/python3
"""The balance history in the real program (run under tests/support/with-session desktop).

A history of thirty days, 100 roubles a day, filled in by history_fill before the start;
the first check reads 123,45 from the demo portal and records it: the tray hint gets the
forecast as its second line. "История баланса..." from the tray menu opens the history
window, whose totals are read through AT-SPI, for 30 days and then for 7; a second
"История баланса..." brings the same window forward. Exit from the tray menu.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import saldomon_desktop as d  # noqa: E402

DAY = 86400
STATUS_TEXT = "Баланс: 123,45 р."
HINT_TEXT = "Баланс: 123,45 рублей\nХватит примерно на 1 дн."
MONTH_TOTALS = ["Расход: 2 900,00 р.", "Пополнения: 0,00 р.", "Хватит примерно на 1 дн."]
WEEK_SPENT = "Расход: 700,00 р."


def fill_history(history_fill, folder, login, checks):
    subprocess.run([history_fill, os.path.join(folder, "history.db"), login],
                   input="".join("%d %s\n" % check for check in checks), text=True, check=True)


def history_windows():
    return d.top_level(d.HISTORY_TITLE)


TOTALS_LABELS = ["historySpentLabel", "historyRisenLabel", "historyPerDayLabel", "historyForecastLabel"]


def totals_lines(window, description):
    """The totals as the window shows them, one described label a line."""
    labels = [d.described_control(window, description, name) for name in TOTALS_LABELS]
    if any(label is None for label in labels) or not labels[0].name:
        return None
    return [label.name for label in labels]


def test(args):
    ws = d.Workspace(args.output)
    portal = d.DemoPortal(args.source_dir, ws.dir)
    program = d.Program(args.program, os.path.join(ws.dir, "program"),
                        extra_env={"LC_ALL": "", "LANG": "ru_RU.UTF-8"})
    design = d.WindowDescription.load(args.window, "historyWindow")
    try:
        d.write_settings(program.folder, portal.base_url, portal.ca_path, "demo", ["Пароль=" + d.PASSWORD_HEX])
        # One check a day from 29 days ago to yesterday, 100 roubles less each day, down to
        # 223,45 yesterday: the demo portal's 123,45 today continues the line.
        now = int(time.time())
        fill_history(args.history_fill, program.folder, "demo",
                     [(now - days * DAY, 12345 + 10000 * days) for days in range(29, 0, -1)])
        program.start()

        # 1. The first check records the balance; the hint's second line is the forecast.
        window = d.wait_for("the main window", d.find_main_window)
        d.wait_for("the program on the accessibility bus", d.application)
        d.wait_for("the balance in the status line", lambda: d.status_line() == STATUS_TEXT, timeout=30)
        icon = d.wait_for("the tray icon", d.tray_icon)
        d.move_mouse_away()
        d.hover(icon, 10, 12)
        d.wait_for("the tray hint with the forecast", lambda: HINT_TEXT in d.tool_tips(), timeout=10)
        d.move_mouse_away()

        # 2. "История баланса..." from the tray menu: the window on 30 days.
        d.choose_from_tray_menu("showHistory")
        history = d.wait_for("the history window", lambda: (history_windows() or [None])[0], timeout=10)
        lines = d.wait_for("the totals", lambda: totals_lines(history, design), timeout=10)
        d.check(len(lines) == 4 and lines[0] == MONTH_TOTALS[0] and lines[1] == MONTH_TOTALS[1]
                and lines[2].startswith("В среднем за день: ") and lines[3] == MONTH_TOTALS[2],
                "totals of 30 days: %r" % lines)
        ranges = [n.name for n in d.descendants(history) if d._role(n) == "radio button"]
        d.check(ranges == ["7 дней", "30 дней", "90 дней", "Год", "Всё"], "the ranges: %r" % ranges)

        # 3. "7 дней": the week's totals.
        d.press(d.find("radio button", "7 дней", within=history))
        d.wait_for("the week's totals", lambda: (totals_lines(history, design) or [""])[0] == WEEK_SPENT, timeout=10)
        save = d.described_control(history, design, "historySaveButton")
        d.check(save is not None and save.name == "Сохранить в CSV...", "the CSV button")
        time.sleep(0.3)
        frame = d.wait_for("the history window's X window", lambda: d.find_window_named(d.HISTORY_TITLE), timeout=10)
        print("screenshot:", d.screenshot(os.path.join(ws.output, "history-window.png"), d.outer_geometry(frame)))

        # 4. A second "История баланса..." keeps the one window.
        d.choose_from_tray_menu("showHistory")
        time.sleep(0.5)
        d.check(len(history_windows()) == 1, "one history window, not %d" % len(history_windows()))
        d.check((totals_lines(history, design) or [""])[0] == WEEK_SPENT, "the same window, still on 7 days")

        # 5. Exit from the tray menu.
        d.choose_from_tray_menu("exit")
        code = program.wait_exit()
        d.check(code == 0, "the program ended with status %s" % code)
    except d.TestFailure:
        d.dump_diagnostics(program, ws)
        raise
    finally:
        program.stop()
        portal.stop()
        ws.cleanup()


if __name__ == "__main__":
    d.run_test(test)
