"""The history window on the demo's 90 days of history.

  history_window        "История баланса..." from the tray menu opens the history window
                        (once), its ranges and totals; another range other totals; the
                        pointer over the chart shows its moment; the range saved as CSV
                        through the "Save as" dialog; closed and opened again, the chart in
                        the described colours (the marker's after the pointer came); at 150 %
                        the chart's labels drawn half as large again
"""

import json
import os
import re
import time
from collections import Counter

from win_harness import (LOCAL_TIME, LOGIN, TIMEOUT, WindowDescription, add_settings, check,
                         check_equal, control_text, fill_history, read_bytes, step, wait_docked,
                         wait_first_tick, wait_for)
from demo_history import checks as demo_history_checks  # noqa: E402 (its folder: win_harness)


RANGE_BUTTONS = ["historyWeekButton", "historyMonthButton", "historyQuarterButton", "historyYearButton",
                 "historyAllButton"]
TOTALS_LABELS = ["historySpentLabel", "historyRisenLabel", "historyPerDayLabel", "historyForecastLabel"]
HISTORY_DESIGN = None  # the history window as described


def history_state(wine):
    return json.loads(wine.driver("history-state"))


def wait_history(wine, what, probe, timeout=TIMEOUT):
    """The history window's state once probe(state) holds."""
    def probed():
        state = history_state(wine)
        return state if state.get("found") and probe(state) else None
    return wait_for(what, probed, timeout)


def totals_of(state):
    return [control_text(state, name) for name in TOTALS_LABELS]


def open_history(wine):
    wine.driver("menu", "tray", "showHistory")
    return wait_history(wine, "the history window shown", lambda s: s["visible"])


class Bitmap:
    """A chart captured from the screen (ui_driver chart-capture: a bottom-up 24-bit BMP)."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        self.offset = int.from_bytes(self.data[10:14], "little")
        self.width = int.from_bytes(self.data[18:22], "little", signed=True)
        self.height = int.from_bytes(self.data[22:26], "little", signed=True)
        self.stride = (self.width * 3 + 3) & ~3

    def pixel(self, x, y):  # y from the top
        row = self.offset + (self.height - 1 - y) * self.stride
        b, g, r = self.data[row + 3 * x: row + 3 * x + 3]
        return r, g, b

    def counts(self):
        """How many pixels have each colour."""
        return Counter(self.pixel(x, y) for y in range(self.height) for x in range(self.width))


def time_labels_height(bitmap, axis_ink):
    """The height of the time axis' labels in the captured chart: from the first to the
    last row under the axis with text's dark pixels, right of the money axis (whose lowest
    label stands half below the time axis)."""
    width, height, pixel = bitmap.width, bitmap.height, bitmap.pixel

    # The axes: the row and the column with the most pixels of the axes' ink.
    def is_axis(x, y):
        return all(abs(a - b) <= 12 for a, b in zip(pixel(x, y), axis_ink))
    time_axis = max(range(height // 2, height), key=lambda y: sum(is_axis(x, y) for x in range(width)))
    money_axis = max(range(width // 2), key=lambda x: sum(is_axis(x, y) for y in range(height)))
    rows = [y for y in range(time_axis + 2, height)
            if any(max(pixel(x, y)) < 0x60 for x in range(money_axis + 2, width))]
    check(rows, "no text under the chart's time axis (row %d of %d)" % (time_axis, height))
    return rows[-1] - rows[0] + 1


def check_chart_colours(bitmap, design, marked):
    """The captured chart in the colours the description gives: its background the most
    of it, the axes (a row and a column mostly of their ink), the grid, the balance and
    its rises; the marker of the moment under the pointer only when marked."""
    ink = {name: design.colour("chart", name) for name in ("background", "grid", "axis", "balance", "rise",
                                                           "marker")}
    counts = bitmap.counts()
    step("the chart's colours: %s" % ", ".join("%s %d" % (name, counts[colour]) for name, colour in ink.items()))
    check_equal(counts.most_common(1)[0][0], ink["background"], "the chart's background")
    rows = max(sum(bitmap.pixel(x, y) == ink["axis"] for x in range(bitmap.width)) for y in range(bitmap.height))
    columns = max(sum(bitmap.pixel(x, y) == ink["axis"] for y in range(bitmap.height))
                  for x in range(bitmap.width // 2))
    check(rows > bitmap.width // 2 and columns > bitmap.height // 2,
          "the axes in their ink: %d pixels in a row, %d in a column" % (rows, columns))
    check(counts[ink["grid"]] > bitmap.width, "the grid in its ink: %d pixels" % counts[ink["grid"]])
    check(counts[ink["balance"]] > 50, "the balance in its ink: %d pixels" % counts[ink["balance"]])
    check(counts[ink["rise"]] >= 9, "the rises' dots in their ink: %d pixels" % counts[ink["rise"]])
    if marked:
        check(counts[ink["marker"]] > bitmap.height // 2, "the marker in its ink: %d pixels" % counts[ink["marker"]])
    else:
        check_equal(counts[ink["marker"]], 0, "marker pixels before the pointer came")


def case_history_window(env):
    wine, program, portal, args = env["wine"], env["program"], env["portal"], env["args"]
    global HISTORY_DESIGN
    HISTORY_DESIGN = WindowDescription.from_json(wine.driver("describe"), "historyWindow")
    step("the demo's history: 90 days ending at the portal's balance")
    fill_history(env, demo_history_checks(int(time.time()), 12345))
    add_settings(program, "Логин=%s\r\nПароль=64656D6F313233" % LOGIN)
    program.start()
    wait_docked(wine)
    wait_first_tick(wine)  # its reading of the history comes before the pointer's

    step("\"История баланса...\" from the tray menu")
    state = open_history(wine)
    check_equal(state["caption"], "История баланса", "the history window's caption")
    check_equal(state["client"], [0, 0] + HISTORY_DESIGN.client, "the history window's client area")
    check_equal([control_text(state, name) for name in RANGE_BUTTONS],
                ["7 дней", "30 дней", "90 дней", "Год", "Всё"], "the range buttons")
    check_equal([state["controls"][name]["checked"] for name in RANGE_BUTTONS],
                [False, True, False, False, False], "the range chosen at first")
    check_equal(control_text(state, "historySaveButton"), "Сохранить в CSV...", "the CSV button")
    for name in ["historyChart", "historySaveButton"] + RANGE_BUTTONS:
        check_equal(state["controls"][name]["rect"], HISTORY_DESIGN.place(name), name + " place")
    month = totals_of(state)
    step("30 days: %s" % month)
    check(month[0] in ("Расход: 290,00 р.", "Расход: 300,00 р."), "the month's spending: %r" % month[0])
    check_equal(month[1], "Пополнения: 150,00 р.", "the month's top-ups")
    check(re.fullmatch(r"В среднем за день: \d+,\d\d р\.", month[2]), "the month's average: %r" % month[2])
    check(re.fullmatch(r"Хватит примерно на 1[12] дн\.", month[3]), "the forecast: %r" % month[3])

    step("a second command brings the one window to the front")
    wine.driver("menu", "tray", "showHistory")
    time.sleep(0.5)
    check_equal(history_state(wine)["count"], 1, "history windows open")

    step("7 days: other totals")
    wine.driver("history-click", HISTORY_DESIGN.control_id("historyWeekButton"))
    state = wait_history(wine, "the week's totals", lambda s: totals_of(s) != month)
    week = totals_of(state)
    step("7 days: %s" % week)
    check_equal([state["controls"][name]["checked"] for name in RANGE_BUTTONS],
                [True, False, False, False, False], "the week chosen")
    check(re.fullmatch(r"Расход: [67]0,00 р\.", week[0]), "the week's spending: %r" % week[0])
    check_equal(week[1], "Пополнения: 0,00 р.", "the week's top-ups")
    check_equal(week[3], month[3], "the forecast is the program's, whatever the range")

    step("a check while it is open: read again")
    portal.control("set-balance", login=LOGIN, balance="100,00")
    wine.driver("menu", "tray", "checkBalance")
    state = wait_history(wine, "the week's totals after the check", lambda s: totals_of(s)[0] != week[0])
    check_equal(control_text(state, "historySpentLabel"),
                "Расход: %s,45 р." % (int(week[0].split()[1].split(",")[0]) + 23),
                "the week's spending with the fall from 123,45 to 100,00")

    step("the pointer over the chart shows its moment")
    left, top, width, height = state["controls"]["historyChart"]["rect"]
    wine.driver("chart-point", width * 3 // 4, height // 2)
    state = wait_history(wine, "the moment under the pointer",
                         lambda s: control_text(s, "historyPointLabel") != "")
    check(re.fullmatch(LOCAL_TIME + r" — \d+,\d\d р\.", control_text(state, "historyPointLabel")),
          "the moment's text: %r" % control_text(state, "historyPointLabel"))

    step("the week saved as CSV")
    csv_path = os.path.join(env["work_dir"], "неделя.csv")
    wine.driver("history-click", HISTORY_DESIGN.control_id("historySaveButton"))
    wine.driver("save-as", "Z:" + csv_path.replace("/", "\\"))
    data = wait_for("the CSV file", lambda: read_bytes(csv_path))
    check(data.startswith(b"\xef\xbb\xbf" + "Дата;Баланс;Изменение\r\n".encode("utf-8")),
          "the CSV's start: %r" % data[:60])
    rows = data[3:].decode("utf-8").split("\r\n")
    check_equal(rows[-1], "", "the CSV's last line end")
    rows = rows[1:-1]
    check(8 <= len(rows) <= 10, "a row for each of the week's balances: %r" % rows)
    check(re.fullmatch(LOCAL_TIME + r";\d+,\d\d;", rows[0]), "the first row: %r" % rows[0])
    check(all(re.fullmatch(LOCAL_TIME + r";\d+,\d\d;-10,00", row) for row in rows[1:-1]), "the rows: %r" % rows)
    check(re.fullmatch(LOCAL_TIME + r";100,00;-23,45", rows[-1]), "the last row, the check's: %r" % rows[-1])

    step("closed, and opened again")
    wine.driver("history-close")
    wait_for("the history window gone", lambda: not history_state(wine)["found"])
    check(program.process.poll() is None, "the program ended with the history window")
    state = open_history(wine)
    check_equal([state["controls"][name]["checked"] for name in RANGE_BUTTONS],
                [False, True, False, False, False], "a new window starts at 30 days")
    wine.driver("chart-point", 0, 0)
    time.sleep(0.3)  # nothing to point at outside the plot; the chart is drawn by now
    normal = os.path.join(env["work_dir"], "chart-96.bmp")
    wine.driver("chart-capture", "Z:" + normal.replace("/", "\\"))
    check_chart_colours(Bitmap(normal), HISTORY_DESIGN, marked=False)

    step("the moment under the pointer marked in its ink")
    left, top, width, height = state["controls"]["historyChart"]["rect"]
    wine.driver("chart-point", width * 3 // 4, height // 2)
    wait_history(wine, "the moment under the pointer", lambda s: control_text(s, "historyPointLabel") != "")
    time.sleep(0.3)
    marked = os.path.join(env["work_dir"], "chart-marker.bmp")
    wine.driver("chart-capture", "Z:" + marked.replace("/", "\\"))
    check_chart_colours(Bitmap(marked), HISTORY_DESIGN, marked=True)
    wine.driver("menu", "tray", "exit")
    check_equal(program.wait_exit(), 0, "exit status")
    check(not history_state(wine)["found"], "the history window outlived the program")

    step("at 150 %: the chart and its labels half as large again")
    wine.set_dpi(144)
    try:
        program.start()
        wait_docked(wine)
        state = open_history(wine)
        scaled = [(v * 144 + 48) // 96 for v in HISTORY_DESIGN.place("historyChart")]
        check(all(abs(a - b) <= 1 for a, b in zip(state["controls"]["historyChart"]["rect"], scaled)),
              "the chart at %s, not at %s" % (state["controls"]["historyChart"]["rect"], scaled))
        time.sleep(0.3)
        large = os.path.join(env["work_dir"], "chart-144.bmp")
        wine.driver("chart-capture", "Z:" + large.replace("/", "\\"))
        wine.driver("menu", "tray", "exit")
        check_equal(program.wait_exit(), 0, "exit status")
    finally:
        wine.set_dpi(None)
    axis = HISTORY_DESIGN.colour("chart", "axis")
    small_text, large_text = time_labels_height(Bitmap(normal), axis), time_labels_height(Bitmap(large), axis)
    step("the time labels' height: %d px at 100 %%, %d px at 150 %%" % (small_text, large_text))
    check(small_text >= 5 and 1.3 <= large_text / small_text <= 1.7,
          "the labels were not scaled: %d px, then %d px" % (small_text, large_text))


CASES = {
    "history_window": case_history_window,
}
