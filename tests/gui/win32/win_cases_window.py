"""The window itself: start-up and docking, the tray's clicks, a second start, the menus'
boxes, the exit, and the layout at 150 %.

  startup_docks         shown centred, hidden and docked with the icon in the tray; the
                        window's style, controls, start texts and tab order, every caption
                        within its control; tray clicks and the show/hide commands; a second
                        start shows the running window
  exit_from_tray_menu   "Выход (Выгрузить)" from the tray menu ends the program with the
                        settings written and the password in Credential Manager; the next
                        start checks the balance with it
  window_menu_about     the window's menu: the about and help boxes (plain: OK, no icon), the
                        PIN check box and the promised payment's question box (Yes, No,
                        Cancel, question icon, Yes the default)
  high_dpi              at 150 % (144 DPI) every control at 1.5 times its design place, the
                        labels' font scaled with them, every caption within its control
"""

import json
import os
import re
import time

import win_harness as h
from win_harness import (FOLDER_MODE_LINE, HELP_TEXT, IDCANCEL, IDNO, IDOK, IDYES, LOGIN, PASSWORD, STATUS_TEXT,
                         TITLE, caption_of, centred_place, check, check_captions_fit, check_equal,
                         check_plain_box, control_id, control_text, designed_controls,
                         docked_place, step, tray_icon_count, wait_box, wait_docked, wait_for,
                         wait_text, wait_visible)


def case_startup_docks(env):
    wine, program = env["wine"], env["program"]
    icons_before = tray_icon_count()
    watch = wine.driver_in_background("watch-start", 30000)
    time.sleep(0.3)  # the watch is looking before the program starts
    program.start()
    out, err = watch.communicate(timeout=60)
    check(watch.returncode == 0, "the window was not shown and hidden again: %s %s"
          % (out.decode("utf-8", "replace"), err.decode("utf-8", "replace")))
    places = json.loads(out.decode("utf-8"))
    step("shown at %s for %d ms, then hidden at %s" % (places["shown"]["outer"], places["shownMs"],
                                                      places["hidden"]["outer"]))
    check_equal(places["shown"]["outer"][:2], centred_place(places["shown"]),
                "the first showing's outer frame (centred in the work area)")
    check_equal(places["hidden"]["outer"][:2], docked_place(places["hidden"]),
                "the docked outer frame (20 px from the right, 50 px from the bottom of the screen)")
    check_equal(places["hidden"]["outer"][2:], places["shown"]["outer"][2:], "the outer size after docking")
    wait_for("the icon in the tray", lambda: tray_icon_count() > icons_before)

    step("the window's style, controls and start texts")
    state = wine.state()
    check_equal(state["caption"], caption_of(env["args"].version), "caption: the project version")
    check_equal(state["client"], [0, 0] + h.WINDOW.client, "client area")
    check_equal(state["style"], {"caption": True, "sysMenu": False, "sizable": False, "minimizeBox": False,
                                 "maximizeBox": False, "topmost": True}, "window style")
    for name, place, text, sized_to_text in designed_controls():
        control = state["controls"][name]
        # Labels size themselves to their text: only their top-left corner is fixed.
        compared = 2 if sized_to_text else (3 if place[3] is None else 4)
        check_equal(control["rect"][:compared], place[:compared], name + " place")
        if text is not None:
            check_equal(control["text"], text, name + " text")
    check_equal(state["tabOrder"], h.WINDOW.tab_order(), "tab order")
    check_equal(state["checked"], {"autostartBox": False, "autoUpdateBox": False}, "check boxes")
    check_captions_fit(wine, "100 %")
    check_equal(control_text(state, "trayHintMirror"), TITLE, "first tray hint")
    check(not state["controls"]["trayHintMirror"]["visible"], "the mirror is hidden")

    step("tray clicks show and hide the window at the docked place")
    docked = places["hidden"]["outer"]
    wine.driver("tray", "left")
    state = wait_visible(wine, True, "the window shown by a tray click")
    check_equal(state["outer"], docked, "the shown window's place")
    check_equal(state["focus"], control_id("pinEdit"), "the focus on showing")
    wine.driver("tray", "double")
    wait_visible(wine, False, "a double click hiding the window (once)")
    time.sleep(0.3)
    check(not wine.state()["visible"], "a double click toggled twice")
    wine.driver("tray", "left")
    wait_visible(wine, True, "the window shown again")
    wine.driver("command", "hide")
    wait_visible(wine, False, "\"Скрыть\" hiding the window")
    wine.driver("command", "hide")
    time.sleep(0.3)
    check(not wine.state()["visible"], "\"Скрыть\" on a hidden window changed something")
    wine.driver("command", "show")
    wait_visible(wine, True, "\"Отобразить\" showing the window")
    wine.driver("click", control_id("hideButton"))
    wait_visible(wine, False, "the hide button hiding the window")

    step("a second start shows the running window and ends")
    check_equal(program.start_another(), 0, "the second start's exit status")
    wait_visible(wine, True, "the running window shown by the second start")
    check(program.process.poll() is None, "the first program ended")

    wine.driver("menu", "tray", "exit")
    check_equal(program.wait_exit(), 0, "exit status")

def case_exit_from_tray_menu(env):
    wine, program = env["wine"], env["program"]
    program.start()
    wait_docked(wine)
    wine.driver("set", control_id("loginEdit"), LOGIN)
    wine.driver("set", control_id("passwordEdit"), PASSWORD)
    step("\"Выход (Выгрузить)\" from the tray menu of the hidden window")
    wine.driver("menu", "tray", "exit")
    check_equal(program.wait_exit(), 0, "exit status")
    settings = program.settings()
    check("Логин=demo\r\n" in settings, "the login is not in settings.ini:\n" + settings)
    check(PASSWORD not in settings and "64656D6F313233" not in settings,
          "the password is in settings.ini:\n" + settings)

    step("the next start checks the balance with the stored password")
    program.start()
    wait_docked(wine)
    wait_text(wine, "loginEdit", LOGIN, "the login loaded")
    wine.driver("menu", "tray", "checkBalance")
    wait_text(wine, "statusBar", STATUS_TEXT, "the balance with the password from Credential Manager")
    wine.driver("tray", "left")
    wait_visible(wine, True, "the window shown")
    wine.driver("click", control_id("exitButton"))
    check_equal(program.wait_exit(), 0, "exit status after the exit button")

    step("Saldomon.log beside the program: both runs, CR LF line ends")
    with open(os.path.join(program.folder, "Saldomon.log"), "rb") as f:
        log = f.read().decode("utf-8")
    check(log.endswith("\r\n") and "\n" not in log.replace("\r\n", ""), "CR LF line ends: %r" % log[-200:])
    lines = log.split("\r\n")[:-1]
    check(all(re.match(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (info|warning|error): ", line) for line in lines),
          "each line starts with the local time and a level: %r" % lines)
    starts = [line for line in lines if " info: start: Saldomon %s, folder mode" % env["args"].version in line]
    check_equal(len(starts), 2, "start lines")
    check_equal(len([line for line in lines if line.endswith(" info: stop")]), 2, "stop lines")
    check(lines[-1].endswith(" info: stop"), "the last line is the stop: %r" % lines[-1])
    check(any(line.endswith("info: balance check: 123.45 roubles") for line in lines), "the check's outcome: %r" % lines)
    check(PASSWORD not in log and "64656D6F313233" not in log, "the password reached the log")

def case_window_menu_about(env):
    wine, program = env["wine"], env["program"]
    program.start()
    wait_docked(wine)
    wine.driver("tray", "left")
    wait_visible(wine, True, "the window shown")

    step("\"О программе\" and \"Справка\" from the window's menu")
    wine.driver("menu", "window", "about")
    box = wait_box(wine, "the about box")
    check_plain_box(box, "Saldomon", "\rПрограмма предназначена для управления аккаунтом tivanet в обход web версии ЛКСП.")
    wine.driver("answer", IDOK)
    wait_for("the about box closed", lambda: not wine.boxes())
    wine.driver("menu", "window", "help")
    box = wait_box(wine, "the help box")
    # Its four lines exactly, then, after an empty line, the mode and where settings.ini and
    # the log are: beside the program, whose folder is writable.
    check_plain_box(box, HELP_TEXT + "\r\n\r\n" + FOLDER_MODE_LINE + "\r\nФайл настроек: ", "\\Saldomon.log")
    check(re.fullmatch(re.escape(HELP_TEXT + "\r\n\r\n" + FOLDER_MODE_LINE) + r"\r\nФайл настроек: (.+)\\settings\.ini\r\n"
                       r"Журнал работы: \1\\Saldomon\.log", box["text"]) is not None,
          "help box text: %r" % box["text"])
    wine.driver("answer", IDOK)
    wait_for("the help box closed", lambda: not wine.boxes())

    step("a PIN too short")
    wine.driver("set", control_id("pinEdit"), "123")
    wine.driver("click", control_id("activateCardButton"))
    box = wait_box(wine, "the PIN box")
    check_plain_box(box, "Необходимо указать 16-ти значный пин-код с карточки.",
                    "Необходимо указать 16-ти значный пин-код с карточки.")
    check(not wine.state()["controls"]["activateCardButton"]["enabled"], "the button is enabled while its box shows")
    wine.driver("answer", IDOK)
    wait_for("the activate button enabled again",
             lambda: not wine.boxes() and wine.state()["controls"]["activateCardButton"]["enabled"])

    step("the promised payment's question")
    wine.driver("click", control_id("claimPaymentButton"))
    box = wait_box(wine, "the question box")
    check_equal(box["caption"], "ВНИМАНИЕ!!!", "question caption")
    check(box["text"].startswith("Вы собираетесь активировать обещанный платеж.\r") and
          box["text"].endswith("\rПРОДОЛЖИТЬ?"), "question text: %r" % box["text"])
    check_equal(box["icon"], True, "question icon")
    check_equal([(b["id"], b["default"]) for b in box["buttons"]],
                [(IDCANCEL, False), (IDYES, True), (IDNO, False)], "question buttons")
    wine.driver("answer", IDNO)
    wait_for("the question box closed", lambda: not wine.boxes())
    wine.driver("menu", "window", "exit")
    check_equal(program.wait_exit(), 0, "exit status")

def case_high_dpi(env):
    wine, program = env["wine"], env["program"]
    wine.set_dpi(144)
    try:
        program.start()
        state = wait_docked(wine)

        def scaled(pixels):
            return (pixels * 144 + 48) // 96  # to the nearest pixel, as MulDiv rounds

        step("every control at 150 % of its design place")
        check_equal(state["client"], [0, 0, scaled(h.WINDOW.client[0]), scaled(h.WINDOW.client[1])], "client area")
        for name, place, _, sized_to_text in designed_controls():
            rect = state["controls"][name]["rect"]
            compared = 2 if sized_to_text else (3 if place[3] is None else 4)
            expected = [scaled(v) for v in place[:compared]]
            check(all(abs(a - b) <= 1 for a, b in zip(rect[:compared], expected)),
                  "%s at %s, not at %s" % (name, rect[:compared], expected))
            if sized_to_text and state["controls"][name]["class"].lower() == "static":
                # The label fits its text, which is drawn in a font scaled with the layout.
                check(rect[3] >= 18, "%s is %d px high: its font was not scaled" % (name, rect[3]))
        check_captions_fit(wine, "150 %")
        wine.driver("menu", "tray", "exit")
        check_equal(program.wait_exit(), 0, "exit status")
    finally:
        wine.set_dpi(None)


CASES = {
    "startup_docks": case_startup_docks,
    "exit_from_tray_menu": case_exit_from_tray_menu,
    "window_menu_about": case_window_menu_about,
    "high_dpi": case_high_dpi,
}
