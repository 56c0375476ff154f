#!/usr/bin/python3
"""One program per user session (run under tests/support/with-session desktop).

A second start of the same program (autostart and a manual start) while the first runs
ends with status 0 within a second, having shown the first program's window, and never
opens settings.ini (watched with inotify on the program's folder). After the first program
is killed with SIGKILL its lock is gone with it: a new start runs normally, docks, and
writes its settings on exit.
"""

import ctypes
import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import saldomon_desktop as d  # noqa: E402

LOGIN = "ivanov"

IN_ACCESS, IN_MODIFY, IN_ATTRIB, IN_CLOSE_WRITE, IN_OPEN = 0x1, 0x2, 0x4, 0x8, 0x20
IN_MOVED_FROM, IN_MOVED_TO, IN_CREATE, IN_DELETE = 0x40, 0x80, 0x100, 0x200
IN_NONBLOCK = 0o4000


class FolderWatch:
    """Every open, read, write, creation, move and removal in a folder (inotify)."""

    def __init__(self, folder):
        self.libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self.fd = self.libc.inotify_init1(IN_NONBLOCK)
        d.check(self.fd >= 0, "inotify_init1 failed")
        mask = (IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_OPEN | IN_MOVED_FROM | IN_MOVED_TO
                | IN_CREATE | IN_DELETE)
        d.check(self.libc.inotify_add_watch(self.fd, folder.encode(), mask) >= 0, "inotify_add_watch failed")

    def events(self):
        """(mask, name) of everything since the last call."""
        found = []
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return found
            offset = 0
            while offset < len(data):
                _, mask, _, length = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode()
                found.append((mask, name))
                offset += 16 + length

    def close(self):
        os.close(self.fd)


def docked(program):
    window = d.wait_for("the main window", d.find_main_window)
    d.wait_for("the start-up placement", lambda: d.tray_icon() and not d.is_viewable(window))
    return window


def test(args):
    ws = d.Workspace(args.output)
    folder = os.path.join(ws.dir, "program")
    first = d.Program(args.program, folder)
    second = d.Program(args.program, folder, log_name="second.log")
    third = d.Program(args.program, folder, log_name="third.log")
    watch = None
    try:
        # Port 1 on loopback: nothing answers, and with no login no check is sent anyway.
        d.write_settings(folder, "https://127.0.0.1:1", "", LOGIN)
        first.start()
        window = docked(first)
        settings = os.path.join(folder, "settings.ini")
        before = (d.read_settings(folder), os.stat(settings).st_mtime_ns, os.stat(settings).st_ino)

        # 1. A second start: shows the first's window, ends at once, touches nothing.
        watch = FolderWatch(folder)
        watch.events()
        d.step("second start")
        started = time.monotonic()
        second.start()
        code = d.wait_for("the second start to end", lambda: second.process.poll() is not None, timeout=5)
        elapsed = time.monotonic() - started
        code = second.process.returncode
        d.step("second start ended with %s after %.2f s" % (code, elapsed))
        d.check(code == 0, "the second start ends with status 0, not %s" % code)
        d.check(elapsed < 1.0, "the second start ends within a second (%.2f s)" % elapsed)
        d.wait_for("the first program's window shown", lambda: d.is_viewable(window), timeout=5)
        touched = [(hex(mask), name) for mask, name in watch.events() if name.startswith("settings.ini")]
        d.check(touched == [], "the second start never opens settings.ini: %s" % touched)
        d.check((d.read_settings(folder), os.stat(settings).st_mtime_ns, os.stat(settings).st_ino) == before,
                "settings.ini unchanged")
        d.check(first.running(), "the first program runs on")
        d.check(len([w for w in d.run("xdotool", "search", "--classname", "^Saldomon$").split()
                     if (d.window_name(w) or "").startswith(d.WINDOW_TITLE)]) == 1, "one main window")

        # 2. The first killed outright: its lock goes with it; a new start runs normally.
        d.step("SIGKILL to the first program")
        first.process.kill()
        first.process.wait(10)
        d.wait_for("the first program's icon gone", lambda: d.tray_icon() is None)
        watch.events()
        third.start()
        window = docked(third)
        d.check(third.running(), "the new start runs")
        d.check(any(mask & IN_OPEN and name == "settings.ini" for mask, name in watch.events()),
                "a start that runs reads settings.ini (and the watch sees it)")
        d.choose_from_tray_menu("exit")
        code = third.wait_exit()
        d.check(code == 0, "the new program ended with status %s" % code)
        d.check("Логин=" + LOGIN in d.read_settings(folder), "its settings were written on exit")
    except d.TestFailure:
        for program in (first, second, third):
            d.dump_diagnostics(program, ws)
        raise
    finally:
        if watch:
            watch.close()
        for program in (first, second, third):
            program.stop()
        ws.cleanup()


if __name__ == "__main__":
    d.run_test(test)
