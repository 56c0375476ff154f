#!/usr/bin/python3
"""The real program in a real X session (run under tests/support/with-session desktop).

Start-up: the window shows centred, then hides and docks with the tray icon present.
Tray clicks show and hide it (a double click toggles once); the login and password are
typed into the window; "Проверить баланс" from the tray menu logs in to the demo portal and
the balance reaches the label, the status line and the tray hint; "Выход (Выгрузить)"
writes the settings and ends the program. A screenshot of the shown window goes to the
output folder.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import saldomon_desktop as d  # noqa: E402

# The demo account (tools/demo-portal/demo-accounts.json), shown with Russian regional
# settings (decimal comma).
LOGIN, PASSWORD = "demo", "demo123"
STATUS_TEXT = "Баланс: 123,45 р."
HINT_TEXT = "Баланс: 123,45 рублей"
LABEL_TEXT = "123 р. 45 к."

ABOUT_FIRST, ABOUT_LAST = "Saldomon", "Программа предназначена для управления аккаунтом tivanet в обход web версии ЛКСП."
HELP_FIRST = "Основные параметры в файле settings.ini"
HELP_LAST = ">> ПериодПроверкиБаланса - Интервал проверки баланса в секундах. По умолчанию 3600 секунд (один час)"


def expect_centred(window):
    """Polls until the framed window stands centred in the work area (it may be framed and
    straightened a moment after it maps)."""
    area_x, area_y, area_w, area_h = d.work_area()

    def centred():
        outer = d.outer_geometry(window)
        if not outer:
            return None
        x, y, w, h = outer
        return outer if abs(x - (area_x + (area_w - w) // 2)) <= 1 and \
            abs(y - (area_y + (area_h - h) // 2)) <= 1 else None
    return d.wait_for("the window centred in the work area", centred, timeout=5, interval=0.01)


def expect_docked(window):
    screen_w, screen_h = d.root_size()
    x, y, w, h = d.wait_for("the frame", lambda: d.outer_geometry(window))
    d.check((x, y) == (screen_w - w - 20, screen_h - h - 50),
            "docked frame at %s, expected 20 px from the right and 50 px from the bottom of %dx%d (outer %dx%d)"
            % ((x, y), screen_w, screen_h, w, h))


def tray_click(repeat=1):
    d.step("tray click x%d" % repeat)
    d.tray_click(repeat=repeat)


def wait_shown(window, shown):
    d.step("window " + ("shown" if shown else "hidden"))
    d.wait_for("the window " + ("shown" if shown else "hidden"),
               lambda: d.is_viewable(window) == shown)


def test(args):
    ws = d.Workspace(args.output)
    portal = d.DemoPortal(args.source_dir, ws.dir)
    program = d.Program(args.program, os.path.join(ws.dir, "program"),
                        extra_env={"LC_ALL": "", "LANG": "ru_RU.UTF-8"})
    try:
        d.write_settings(program.folder, portal.base_url, portal.ca_path)
        program.start()

        # 1. Shown centred first, then hidden, docked, with the tray icon.
        window = d.wait_for("the main window", d.find_main_window)
        d.wait_for("the window shown at start", lambda: d.is_viewable(window), timeout=10, interval=0.01)
        expect_centred(window)
        d.check(d.tray_icon() is None, "the tray icon shows only once the window has hidden")
        wait_shown(window, False)
        d.wait_for("the tray icon", d.tray_icon)
        d.check(program.running(), "hiding never ends the program")

        # 2. A tray click shows the window at the docked place; another hides it.
        tray_click()
        wait_shown(window, True)
        expect_docked(window)
        tray_click()
        wait_shown(window, False)
        # A double click toggles once.
        tray_click(repeat=2)
        wait_shown(window, True)
        time.sleep(0.6)  # let a wrong second toggle show itself
        d.check(d.is_viewable(window), "a double click toggles once")

        # 3. Login and password typed into the shown window.
        app = d.wait_for("the program on the accessibility bus", d.application)
        d.click(window, *d.centre_of("loginEdit"))
        d.type_text(LOGIN)
        d.click(window, *d.centre_of("passwordEdit"))
        d.type_text(PASSWORD)
        edits = lambda: [n for n in d.descendants(app) if d._role(n) in ("text", "password text")]
        d.wait_for("the login typed", lambda: any(d.text_of(n) == LOGIN for n in edits()), timeout=10)
        password_field = d.find("password text")
        d.check(password_field is not None, "the password field is a password text")
        d.check(d.text_of(password_field) != PASSWORD, "the password is not readable on screen")

        # 4. Hidden again, the check is chosen from the tray menu.
        d.choose_from_tray_menu("hide")
        wait_shown(window, False)
        d.choose_from_tray_menu("checkBalance")
        d.wait_for("the balance in the status line", lambda: d.status_line() == STATUS_TEXT, timeout=30)
        d.check(d.balance_label() == LABEL_TEXT, "balance label shows %r" % d.balance_label())
        posts = [r for r in portal.requests() if r["method"] == "POST" and r["path"] == "/main.html"]
        d.check([r["fields"] for r in posts][:3] ==
                [[["Lang", "2"], ["oper_user", LOGIN], ["passwd", PASSWORD]], [], []],
                "a first check logs in and fetches the page: %s" % [r["fields"] for r in posts])

        # 5. The tray hint carries the balance: hover the icon and read the tool tip.
        icon = d.tray_icon()
        d.move_mouse_away()
        d.hover(icon, 10, 12)
        d.wait_for("the tray hint with the balance", lambda: HINT_TEXT in d.tool_tips(), timeout=10)
        d.move_mouse_away()

        # 6. "Отобразить" from the tray menu; a screenshot of the shown window.
        d.choose_from_tray_menu("show")
        wait_shown(window, True)
        expect_docked(window)
        time.sleep(0.3)  # one repaint after mapping
        shot = d.screenshot(os.path.join(ws.output, "main-window.png"), d.outer_geometry(window))
        print("screenshot:", shot)

        # 7. The window's own menu (a right click beside the fields): about and help in
        #    plain message boxes, their lone CRs shown as line breaks.
        for command, first, last, lines in (("about", ABOUT_FIRST, ABOUT_LAST, 5), ("help", HELP_FIRST, HELP_LAST, 4)):
            d.choose_from_window_menu(window, command)
            box, labels, buttons = d.wait_for("a plain message box", lambda: d.message_box("Saldomon"))
            text = next((t for t in labels if t.startswith(first)), "")
            d.check(text.endswith(last) and text.count("\n") == lines - 1 and "\r" not in text,
                    "message box text %r" % labels)
            d.check(buttons == ["OK"], "one OK button, not %s" % buttons)
            d.press(d.find("push button", "OK", within=box))
            d.wait_for("the box to close", lambda: d.message_box("Saldomon") is None)

        # 8. The promised payment asks first; "Нет" sends nothing.
        before = len(portal.requests())
        d.click(window, *d.centre_of("claimPaymentButton"))
        box, labels, buttons = d.wait_for("the confirmation box", lambda: d.message_box("ВНИМАНИЕ!!!"))
        d.check(sorted(buttons) == sorted(["Да", "Нет", "Отмена"]), "Yes, No and Cancel: %s" % buttons)
        d.press(d.find("push button", "Нет", within=box))
        d.wait_for("the box to close", lambda: d.message_box("ВНИМАНИЕ!!!") is None)
        time.sleep(0.3)
        d.check(len(portal.requests()) == before, "an answer other than Yes sends nothing")

        # 9. "Выход (Выгрузить)" writes the settings and ends the program.
        d.choose_from_tray_menu("exit")
        code = program.wait_exit()
        d.check(code == 0, "the program ended with status %s" % code)
        d.check("Логин=" + LOGIN in d.read_settings(program.folder), "the login is saved on exit")
        d.check(PASSWORD not in d.read_settings(program.folder), "the password never goes into the file")
    except d.TestFailure:
        d.dump_diagnostics(program, ws)
        raise
    finally:
        program.stop()
        portal.stop()
        ws.cleanup()


if __name__ == "__main__":
    d.run_test(test)
