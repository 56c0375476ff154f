#!/usr/bin/python3
"""Life on a laptop (run under tests/support/with-session desktop): the real program with a
logind and NetworkManager of the test's own (system_bus_services.py) on a private bus that
the program takes for the system bus.

1. The system wakes (PrepareForSleep(false)): the demo portal sees a check within 10 s.
2. It wakes without a network, then NetworkManager's State reaches 70: no check at the
   wake, one within 10 s of the reconnect.
3. The portal answers 500 for a while: the status line keeps the failure and the next try,
   the portal's request log shows the tries coming after growing delays, and the recovery
   raises no top-up notice. The program runs at ten times the speed of the clock here
   (libfaketime): the delays of 30 s, 1 and 2 minutes take 3, 6 and 12 s.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import saldomon_desktop as d  # noqa: E402

LOGIN = "demo"
STATUS_TEXT = "Баланс: 123,45 р."
FAILURE_TEXT = "ОШИБКА! Не удалось проверить баланс. Следующая попытка в "
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"


class SystemBus:
    """A private bus (dbus-daemon with the session configuration) used as the system bus,
    with logind and NetworkManager played by system_bus_services.py."""

    def __init__(self, network_state=70):
        output = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                                stdout=subprocess.PIPE, text=True, check=True).stdout.split()
        self.address, self.pid = output[0], int(output[1])
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address)
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "system_bus_services.py")
        self.services = subprocess.Popen(["/usr/bin/python3", script, str(network_state)], env=env,
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.services.stdout.readline()
        d.check(line.strip() == "READY", "the system bus services did not start: %r" % line)

    def send(self, command):
        d.step("system bus: " + command)
        self.services.stdin.write(command + "\n")
        self.services.stdin.flush()
        line = self.services.stdout.readline()
        d.check(line.strip() == "DONE " + command, "the system bus services answered %r" % line)

    def stop(self):
        if self.services.poll() is None:
            self.services.kill()
        self.services.wait(10)
        try:
            os.kill(self.pid, 15)
        except ProcessLookupError:
            pass


def page_requests(portal):
    return [r for r in portal.requests() if r["path"] == "/main.html"]


def start_program(args, ws, name, portal, bus, extra_env=None, extra_settings=()):
    env = {"LC_ALL": "", "LANG": "ru_RU.UTF-8", "DBUS_SYSTEM_BUS_ADDRESS": bus.address}
    env.update(extra_env or {})
    program = d.Program(args.program, os.path.join(ws.dir, name), extra_env=env)
    d.write_settings(program.folder, portal.base_url, portal.ca_path, LOGIN,
                     ["Пароль=" + d.PASSWORD_HEX, "ПериодПроверкиБаланса=3600"] + list(extra_settings))
    program.start()
    d.wait_for("the program on the accessibility bus", d.application)
    d.wait_for("the first balance", lambda: d.status_line() == STATUS_TEXT, timeout=30)
    return program


def check_arrives(portal, before, what, within=10):
    """Waits for a page request after the count before; the seconds it took."""
    started = time.monotonic()
    d.wait_for(what, lambda: len(page_requests(portal)) > before, timeout=within)
    return time.monotonic() - started


def wake_and_reconnect(args, ws, portal, bus):
    program = start_program(args, ws, "program", portal, bus)
    try:
        # 1. A wake: a check within 10 s.
        before = len(page_requests(portal))
        bus.send("sleep")
        bus.send("wake")
        took = check_arrives(portal, before, "a check after the wake")
        print("check %.1f s after the wake" % took)
        d.wait_for("the balance again", lambda: d.status_line() == STATUS_TEXT, timeout=30)

        # 2. Past the events' 10 s, a wake without a network: nothing until it comes back.
        time.sleep(11)
        bus.send("network 20")
        before = len(page_requests(portal))
        bus.send("sleep")
        bus.send("wake")
        time.sleep(4)
        d.check(len(page_requests(portal)) == before, "no check at a wake without a network")
        bus.send("network 70")
        took = check_arrives(portal, before, "a check after the reconnect")
        print("check %.1f s after the reconnect" % took)
        d.wait_for("the balance again", lambda: d.status_line() == STATUS_TEXT, timeout=30)
        d.check(program.running(), "the program runs on")
    except d.TestFailure:
        d.dump_diagnostics(program, ws)
        raise
    finally:
        program.stop()


def portal_down_for_a_while(args, ws, portal, bus):
    notices = d.DesktopService("notifications")
    program = start_program(args, ws, "program-fast", portal, bus,
                            extra_env={"LD_PRELOAD": FAKETIME_LIBRARY, "FAKETIME": "+0 x10"})
    try:
        first = len(page_requests(portal))
        portal.control("fail", path="/main.html", status="500", count="3")
        bus.send("wake")
        d.wait_for("the failure with its next try", lambda: d.status_line().startswith(FAILURE_TEXT), timeout=10)
        d.wait_for("the recovery", lambda: d.status_line() == STATUS_TEXT
                   and len(page_requests(portal)) >= first + 4, timeout=60)

        # A failed try ends at its first request (answered 500); the recovery sends its
        # login and page requests close together.
        times = [r["time"] for r in page_requests(portal)[first:]]
        gaps = [round(later - earlier, 1) for earlier, later in zip(times, times[1:])]
        print("seconds between the tries:", gaps)
        d.check(len(gaps) >= 3, "three failed tries and the recovery: %s" % gaps)
        d.check(2 <= gaps[0] < gaps[1] < gaps[2] and gaps[1] >= 1.5 * gaps[0] and gaps[2] >= 1.5 * gaps[1],
                "the delays grow (30 s, 1 and 2 minutes at ten times the speed): %s" % gaps)
        topups = [n for n in notices.events("notify") if "Пополнение" in n["body"]]
        d.check(not topups, "no top-up notice after the recovery: %s" % topups)
    except d.TestFailure:
        d.dump_diagnostics(program, ws)
        raise
    finally:
        program.stop()
        notices.stop()


def test(args):
    d.check(os.path.exists(FAKETIME_LIBRARY), "libfaketime is missing (scripts/install-deps installs faketime)")
    ws = d.Workspace(args.output)
    portal = d.DemoPortal(args.source_dir, ws.dir)
    bus = SystemBus()
    try:
        wake_and_reconnect(args, ws, portal, bus)
        portal_down_for_a_while(args, ws, portal, bus)
    finally:
        bus.stop()
        portal.stop()
        ws.cleanup()


if __name__ == "__main__":
    d.run_test(test)
