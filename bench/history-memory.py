#!/usr/bin/python3
"""The real program beside a history file (bench/history's ten years): its private memory
in a private X session (docked, with the history window open, and after it is closed),
and the cost of the command line's reads of that file.

    history-memory.py PROGRAM FOLDER   (run under tests/support/with-session desktop)

FOLDER holds history.db with the login "ivanov". The program is copied in beside a
settings.ini whose portal is a closed loopback port and whose period is 0: it idles.
Private memory is Private_Clean + Private_Dirty of /proc/PID/smaps_rollup.
"""

import os
import resource
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "gui", "qt"))
import saldomon_desktop as d  # noqa: E402


def private_kib(pid):
    with open("/proc/%d/smaps_rollup" % pid) as f:
        fields = dict(line.split(":", 1) for line in f if ":" in line)
    return sum(int(fields[name].split()[0]) for name in ("Private_Clean", "Private_Dirty"))


def timed_command(program, *arguments):
    started = time.monotonic()
    done = subprocess.run([program] + list(arguments), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return time.monotonic() - started, done


def main(program_path, folder):
    # The window as the build describes it (build/src/window/window.json), for its tray menu.
    d.WINDOW = d.WindowDescription.load(
        os.path.join(os.path.dirname(program_path), "..", "..", "window", "window.json"))
    d.write_settings(folder, "https://127.0.0.1:1", "", "ivanov", ["ПериодПроверкиБаланса=0"])
    program = d.Program(program_path, folder)
    for arguments in (["--balance"], ["--balance", "--json"], ["--history"]):
        seconds, done = timed_command(program.path, *arguments)
        print("%s on this history: %.0f ms, status %d, %d bytes out" % (
            " ".join(arguments), seconds * 1000, done.returncode, len(done.stdout)))
    print("largest resident memory of one command: %.1f MiB" % (
        resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024))
    program.start()
    try:
        window = d.wait_for("the main window", d.find_main_window)
        d.wait_for("the window docked", lambda: d.tray_icon() and not d.is_viewable(window))
        time.sleep(3)
        print("program's private memory, docked: %.1f MiB (aim: under 9 MiB)" % (private_kib(program.process.pid) / 1024))
        # The history window on this file (its 30 days), then closed again.
        d.choose_from_tray_menu("showHistory")
        history = d.wait_for("the history window", lambda: d.find_window_named(d.HISTORY_TITLE), timeout=30)
        d.wait_for("the history window shown", lambda: d.is_viewable(history), timeout=30)
        time.sleep(3)
        print("program's private memory, history window open: %.1f MiB" % (private_kib(program.process.pid) / 1024))
        d.close_window(history)
        d.wait_for("the history window gone", lambda: d.find_window_named(d.HISTORY_TITLE) is None, timeout=30)
        time.sleep(3)
        print("program's private memory, history window closed: %.1f MiB" % (private_kib(program.process.pid) / 1024))
        d.choose_from_tray_menu("exit")
        program.wait_exit()
    finally:
        program.stop()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
