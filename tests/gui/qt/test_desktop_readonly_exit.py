#!/usr/bin/python3
"""Exit with a settings folder that cannot be written (run under tests/support/with-session
desktop, as root).

The program's folder is made read-only with a read-only bind mount over itself (root
ignores file permissions, a read-only mount it does not). Exiting then shows the error box
"Unable to write to <folder>/settings.ini." and the program keeps running, window and tray
icon as they were; every further attempt repeats this. Once the mount is gone the folder
is writable again, and the next exit writes the file and ends the program.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import saldomon_desktop as d  # noqa: E402

SKIP = 77
LOGIN = "ivanov"


def mounted(folder):
    with open("/proc/self/mounts") as f:
        return any(line.split()[1] == folder for line in f)


def make_read_only(folder):
    subprocess.run(["mount", "--bind", folder, folder], check=True)
    subprocess.run(["mount", "-o", "remount,bind,ro", folder], check=True)


def error_box(expected_text):
    for box, labels in d.alerts():
        if expected_text in labels:
            return box
    return None


def dismiss(box):
    ok = d.find("push button", "OK", within=box)
    d.check(ok is not None, "the error box has an OK button")
    d.press(ok)


def test(args):
    if os.geteuid() != 0:
        print("SKIPPED: a read-only bind mount needs root")
        sys.exit(SKIP)
    ws = d.Workspace(args.output)
    program = d.Program(args.program, os.path.join(ws.dir, "program"))
    folder = os.path.realpath(program.folder)
    try:
        # Port 1 on loopback: nothing answers, and with no login no check is sent anyway.
        d.write_settings(folder, "https://127.0.0.1:1", "")
        original = d.read_settings(folder)
        program.start()
        window = d.wait_for("the main window", d.find_main_window)
        d.wait_for("the start-up placement", lambda: d.tray_icon() and not d.is_viewable(window))

        d.tray_click()
        d.wait_for("the window shown", lambda: d.is_viewable(window))
        d.click(window, *d.centre_of("loginEdit"))
        d.type_text(LOGIN)
        d.wait_for("the program on the accessibility bus", d.application)

        make_read_only(folder)
        d.check(mounted(folder), "the folder is mounted read-only")
        expected = "Unable to write to %s/settings.ini." % folder

        # Exit button with the window shown, then the tray menu with the window hidden:
        # both refused the same way.
        d.step("exit button")
        d.click(window, *d.centre_of("exitButton"))
        box = d.wait_for("the error box " + expected, lambda: error_box(expected))
        d.check(program.running(), "the program keeps running while the box is open")
        d.check(box.name == "Saldomon", "the box's caption is the program's title, not %r" % box.name)
        dismiss(box)
        d.wait_for("the error box to close", lambda: error_box(expected) is None)
        time.sleep(0.3)
        d.check(program.running(), "the program keeps running after the box")
        d.check(d.is_viewable(window), "the window stays as it was (shown)")
        d.check(d.tray_icon() is not None, "the tray icon stays")

        d.tray_click()
        d.wait_for("the window hidden", lambda: not d.is_viewable(window))
        d.choose_from_tray_menu("exit")
        box = d.wait_for("the error box again", lambda: error_box(expected))
        dismiss(box)
        d.wait_for("the error box to close", lambda: error_box(expected) is None)
        d.check(program.running(), "every further attempt only repeats the box")
        d.check(not d.is_viewable(window), "the window stays as it was (hidden)")
        d.check(d.read_settings(folder) == original, "a refused write leaves the old file whole")

        subprocess.run(["umount", folder], check=True)
        d.choose_from_tray_menu("exit")
        code = program.wait_exit()
        d.check(code == 0, "the program ended with status %s" % code)
        d.check("Логин=" + LOGIN in d.read_settings(folder), "the settings were written on exit")
    except d.TestFailure:
        d.dump_diagnostics(program, ws)
        raise
    finally:
        program.stop()
        while mounted(folder):
            subprocess.run(["umount", "-l", folder])
        ws.cleanup()


if __name__ == "__main__":
    d.run_test(test)
