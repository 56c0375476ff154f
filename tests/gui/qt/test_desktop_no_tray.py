#!/usr/bin/python3
"""The real program on a desktop without a system tray (run under tests/support/with-session
desktop-notray: Xvfb and openbox, no tray host), with a notification service of the test's
own on the session bus.

Start-up: the window shows, then goes to the task bar (minimised, never hidden into
nothing), and it can be minimised and closed. A balance check's top-up notice reaches the
notification service (application name, program icon, texts, 10 s time-out). Closing the
window only minimises it. A tray host started later takes the icon and the window (tray
clicks show and hide it at the docked place, it no longer offers minimise and close); when the host
goes away the window waits in the task bar again. "Выход (Выгрузить)" from the window's
menu ends the program.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import saldomon_desktop as d  # noqa: E402

LOGIN = "demo"
FIRST_STATUS = "Баланс: 123,45 р."
TOP_UP_SUMMARY = "Пополнение баланса: 100,00 р."
TOP_UP_BODY = "Баланс составил: 223,45 р.\nБлагодарим Вас!"


def main_window_where(what, condition):
    """The main window once condition(window) holds (the window may be made anew when the
    tray comes)."""
    def probe():
        window = d.find_main_window()
        return window if window and condition(window) else None
    return d.wait_for(what, probe)


def expect_docked(window):
    screen_w, screen_h = d.root_size()
    x, y, w, h = d.wait_for("the frame", lambda: d.outer_geometry(window))
    d.check((x, y) == (screen_w - w - 20, screen_h - h - 50),
            "docked frame at %s on a %dx%d screen (outer %dx%d)" % ((x, y), screen_w, screen_h, w, h))


def test(args):
    ws = d.Workspace(args.output)
    portal = d.DemoPortal(args.source_dir, ws.dir)
    notices = d.DesktopService("notifications")
    tray = None
    program = d.Program(args.program, os.path.join(ws.dir, "program"),
                        extra_env={"LC_ALL": "", "LANG": "ru_RU.UTF-8"})
    try:
        d.write_settings(program.folder, portal.base_url, portal.ca_path, LOGIN, ["Пароль=" + d.PASSWORD_HEX])
        program.start()

        # 1. Minimised to the task bar after its start-up showing: still managed, reachable.
        #    (How long the window shows first depends on the start-up's speed; the desktop
        #    test with a tray watches that.)
        window = d.wait_for("the main window", d.find_main_window)
        d.wait_for("the window minimised to the task bar", lambda: d.is_minimised(window))
        time.sleep(0.5)
        d.check(d.is_minimised(window), "the window stays in the task bar, never hidden into nothing")
        functions = d.window_functions(window)
        d.check({"close", "minimize"} <= functions, "minimise and close without a tray: %s" % functions)
        d.check(d.tray_icon() is None, "no tray, no icon")

        # 2. The first check (5 s after start), then a top-up and a check from the window's
        #    menu: the notice goes to the notification service.
        d.wait_for("the first balance check", lambda: d.status_line() == FIRST_STATUS, timeout=30)
        portal.control("set-balance", login=LOGIN, balance="223,45")
        d.restore_window(window)
        d.choose_from_window_menu(window, "checkBalance")
        shown = d.wait_for("the top-up notice at the notification service",
                           lambda: notices.events("notify"), timeout=30)
        d.step("notice: %s" % shown)
        d.check(len(shown) == 1, "one notice: %s" % shown)
        notice = shown[0]
        d.check(notice["app_name"] == "Saldomon", "application name %r" % notice["app_name"])
        d.check((notice["summary"], notice["body"]) == (TOP_UP_SUMMARY, TOP_UP_BODY),
                "notice texts %r / %r" % (notice["summary"], notice["body"]))
        d.check(notice["expire_timeout"] == 10000, "10 s time-out, not %s" % notice["expire_timeout"])
        d.check("image-data" in notice["hints"] and notice["image_size"] == [48, 48],
                "the program icon goes with it: %s %s" % (notice["hints"], notice["image_size"]))
        d.check(notice["actions"] == [], "no actions")

        # 3. The caption's close button only minimises the window.
        settings_before = d.read_settings(program.folder)
        d.close_window(window)
        d.wait_for("the closed window in the task bar", lambda: d.is_minimised(window))
        time.sleep(0.3)
        d.check(program.running(), "closing the window keeps the program running")
        d.check(d.read_settings(program.folder) == settings_before, "closing writes nothing")

        # 4. A tray host comes: the icon docks and the window goes into the tray.
        d.step("tray host starts")
        tray = d.TrayHost()
        d.wait_for("the tray icon", d.tray_icon)
        window = main_window_where("the window in the tray", d.is_withdrawn)
        d.tray_click()
        window = main_window_where("the window shown from the tray", d.is_viewable)
        expect_docked(window)
        functions = d.window_functions(window)
        d.check(not {"close", "minimize"} & functions, "neither minimise nor close with a tray: %s" % functions)
        d.tray_click()
        d.wait_for("the window hidden by the tray click", lambda: d.is_withdrawn(window))

        # 5. The tray host goes away: the window waits in the task bar again.
        d.step("tray host stops")
        tray.stop()
        tray = None
        window = main_window_where("the window back in the task bar", d.is_minimised)
        d.check(program.running(), "losing the tray does not end the program")

        # 6. "Выход (Выгрузить)" from the window's menu ends the program.
        d.restore_window(window)
        d.choose_from_window_menu(window, "exit")
        code = program.wait_exit()
        d.check(code == 0, "the program ended with status %s" % code)
        d.check("Логин=" + LOGIN in d.read_settings(program.folder), "the settings were written on exit")
    except d.TestFailure:
        d.dump_diagnostics(program, ws)
        raise
    finally:
        program.stop()
        if tray:
            tray.stop()
        notices.stop()
        portal.stop()
        ws.cleanup()


if __name__ == "__main__":
    d.run_test(test)
