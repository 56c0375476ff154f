#!/usr/bin/python3
"""The real program on a Wayland desktop without X (run under tests/support/with-session
wayland: a headless Weston, no DISPLAY, Qt on its Wayland platform; a StatusNotifierWatcher
with its host and a notification service of the tests' own on the session bus, as KDE
Plasma or GNOME with the AppIndicator extension offer).

A history of thirty days, 100 roubles a day, filled in by history_fill before the start.
The item registers and the window docks into it; after the first check the item's tooltip
is the tray hint with the balance and the forecast. The item's menu, read as a panel reads
it (com.canonical.dbusmenu GetLayout), has the tray menu's items; "Проверить баланс"
clicked there after a top-up on the portal checks the balance, and the top-up notice
reaches the notification service (after the forecast's notice of the first check: 1 day
left). A second start ends at once with status 0 and the first
program runs on, its window shown. "Выход (Выгрузить)" clicked in the item's menu ends the
program. Then the watcher goes away (GNOME without the extension): a new start keeps its
window reachable (shown or minimised, never hidden) through its first check, and the
window's own exit button ends it.

Weston has no task bar, and a minimised window is not on its screen: the window is judged
by its state on the accessibility bus (visible and showing, or neither), not by pictures.
"""

import json
import os
import subprocess
import signal
import sys
import time

import gi
import pyatspi

gi.require_version("Gio", "2.0")
from gi.repository import GLib  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import saldomon_desktop as d  # noqa: E402
from session_bus import Bus  # noqa: E402

LOGIN = "demo"
DAY = 86400
HINT_TEXT = "Баланс: 123,45 рублей\nХватит примерно на 1 дн."
TOP_UP_HINT = "Баланс: 223,45 рублей"
FORECAST_SUMMARY = "Денег хватит примерно на 1 дн."
FORECAST_BODY = "Рекомендуется ПОПОЛНИТЬ БАЛАНС."
TOP_UP_SUMMARY = "Пополнение баланса: 100,00 р."
TOP_UP_BODY = "Баланс составил: 223,45 р.\nБлагодарим Вас!"
TOP_UP_STATUS = "Баланс: 223,45 р."
CHECK_ITEM = "Проверить баланс"
EXIT_ITEM = "Выход (Выгрузить)"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
WATCHER = "org.kde.StatusNotifierWatcher"


class SessionService:
    """A desktop service the session started (with-session wayland): its events as they
    come, from its log; stopped by its process id (a panel that goes away)."""

    def __init__(self, kind):
        self.kind = kind
        self.log = os.path.join(os.environ["SESSION_DIR"], kind + ".log")
        with open(os.path.join(os.environ["SESSION_DIR"], kind + ".pid")) as f:
            self.pid = int(f.read())

    def events(self, kind=None):
        with open(self.log, encoding="utf-8") as f:
            records = [json.loads(line) for line in f if line.startswith("{")]
        return [e for e in records if kind is None or e["event"] == kind]

    def stop(self):
        os.kill(self.pid, signal.SIGTERM)


def application_of(program):
    """The program's accessible application (that process's, not an ended one's), or None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name == "Saldomon" and app.get_process_id() == program.process.pid:
                return app
        except Exception:
            continue  # an application leaving the bus
    return None


def main_window(program):
    """The program's main window's accessible (a filler named by the window's title), or None."""
    app = application_of(program)
    for index in range(app.childCount if app is not None else 0):
        node = app.getChildAtIndex(index)
        if node is not None and node.getRoleName() == "filler" and node.name.startswith(d.WINDOW_TITLE):
            return node
    return None


def status_line(program):
    bar = d.find("status bar", within=application_of(program))
    return bar.name if bar is not None else None


def shown(window):
    """Shown or minimised: the window is there for the user (Qt reports a minimised window
    as visible too); a window hidden into a tray is neither visible nor showing."""
    states = window.getState()
    return states.contains(pyatspi.STATE_VISIBLE) and states.contains(pyatspi.STATE_SHOWING)


def hidden(window):
    states = window.getState()
    return not states.contains(pyatspi.STATE_VISIBLE) and not states.contains(pyatspi.STATE_SHOWING)


def screenshot(path):
    """A PNG of Weston's whole screen (weston-screenshooter writes into its current folder)."""
    folder = os.path.dirname(path)
    before = set(os.listdir(folder))
    subprocess.run(["weston-screenshooter"], cwd=folder, timeout=20, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    made = [name for name in set(os.listdir(folder)) - before if name.endswith(".png")]
    d.check(len(made) == 1, "weston-screenshooter made %s" % made)
    os.replace(os.path.join(folder, made[0]), path)
    return path


def dump_diagnostics(programs, ws):
    try:
        print("screenshot:", screenshot(os.path.join(ws.output, "failure.png")))
    except Exception as error:  # the failure itself matters more
        print("no failure screenshot:", error)
    for program in programs:
        path = os.path.join(program.folder, program.log_name)
        if os.path.exists(path):
            with open(path, errors="replace") as f:
                print("--- %s ---\n%s" % (program.log_name, f.read()[-4000:]))
        if program.process is not None:
            print("%s: exit status %s" % (program.log_name, program.process.poll()))


def test(args):
    d.check("DISPLAY" not in os.environ and os.environ.get("QT_QPA_PLATFORM") == "wayland"
            and os.environ.get("WAYLAND_DISPLAY"), "a Wayland session without X")
    ws = d.Workspace(args.output)
    folder = os.path.join(ws.dir, "program")
    portal = d.DemoPortal(args.source_dir, ws.dir)
    host = SessionService("status-notifier")
    notices = SessionService("notifications")
    env = {"LC_ALL": "", "LANG": "ru_RU.UTF-8"}
    first = d.Program(args.program, folder, extra_env=env)
    second = d.Program(args.program, folder, extra_env=env, log_name="second.log")
    third = d.Program(args.program, folder, extra_env=env, log_name="third.log")
    bus = Bus()
    try:
        d.write_settings(folder, portal.base_url, portal.ca_path, LOGIN, ["Пароль=" + d.PASSWORD_HEX])
        # One check a day from 29 days ago to yesterday, 100 roubles less each day, down to
        # 223,45 yesterday: the demo portal's 123,45 today continues the line.
        now = int(time.time())
        subprocess.run([args.history_fill, os.path.join(folder, "history.db"), LOGIN], check=True, text=True,
                       input="".join("%d %d\n" % (now - days * DAY, 12345 + 10000 * days)
                                     for days in range(29, 0, -1)))
        first.start()

        # 1. The item registers with the watcher and the window docks into it.
        registered = d.wait_for("the item registered with the watcher", lambda: host.events("item-registered"),
                                timeout=30)
        d.step("registered: %s" % registered)
        service, path = registered[0]["bus_name"], registered[0]["path"]
        window = d.wait_for("the main window on the accessibility bus", lambda: main_window(first), timeout=30)
        d.wait_for("the window docked into the tray", lambda: hidden(window))

        # 2. The first check (5 s after start): the tooltip carries the balance and the
        #    forecast, and with 1 day left (at most ПорогДней, 3 when missing) the forecast's
        #    notice reaches the notification service.
        d.wait_for("the balance and the forecast in the item's tooltip",
                   lambda: bus.get(service, path, ITEM_INTERFACE, "ToolTip")[2] == HINT_TEXT, timeout=30)
        d.wait_for("the forecast's notice", lambda: notices.events("notify"), timeout=10)

        # 3. The item's menu as a panel reads it: the tray menu's items, in order.
        menu_path = bus.get(service, path, ITEM_INTERFACE, "Menu")
        _, (_, _, children) = bus.call(service, menu_path, MENU_INTERFACE, "GetLayout", "(iias)", (0, -1, []))
        labels = [child[1].get("label") for child in children]
        d.check(labels == d.WINDOW.menu_captions("trayMenu"), "menu items %s" % labels)
        ids = {child[1].get("label"): child[0] for child in children}
        d.check(CHECK_ITEM in ids and EXIT_ITEM in ids, "%r and %r in the menu" % (CHECK_ITEM, EXIT_ITEM))

        def click(label):
            d.step("menu: %s" % label)
            bus.call(service, menu_path, MENU_INTERFACE, "Event", "(isvu)",
                     (ids[label], "clicked", GLib.Variant("s", ""), 0))

        # 4. A second start ends at once with status 0, showing the first program's window.
        d.step("second start")
        second.start()
        code = d.wait_for("the second start to end", lambda: second.process.poll() is not None, timeout=20) \
            and second.process.returncode
        d.check(code == 0, "the second start ends with status 0, not %s" % code)
        d.wait_for("the first program's window shown", lambda: shown(window), timeout=10)
        d.check(first.running(), "the first program runs on")
        d.check(len(host.events("item-registered")) == 1, "one item: %s" % host.events("item-registered"))

        # 5. A top-up on the portal, then "Проверить баланс" in the item's menu: the check
        #    runs and the top-up notice reaches the notification service.
        portal.control("set-balance", login=LOGIN, balance="223,45")
        click(CHECK_ITEM)
        sent = d.wait_for("the top-up notice at the notification service",
                          lambda: len(notices.events("notify")) >= 2 and notices.events("notify"), timeout=30)
        d.step("notices: %s" % sent)
        d.check([(n["app_name"], n["summary"], n["body"]) for n in sent] ==
                [("Saldomon", FORECAST_SUMMARY, FORECAST_BODY), ("Saldomon", TOP_UP_SUMMARY, TOP_UP_BODY)],
                "the forecast's notice, then the top-up's (once a day the forecast's): %s" % sent)
        d.wait_for("the new balance in the item's tooltip",
                   lambda: bus.get(service, path, ITEM_INTERFACE, "ToolTip")[2].split("\n")[0] == TOP_UP_HINT,
                   timeout=10)

        # 6. "Выход (Выгрузить)" in the item's menu ends the program.
        click(EXIT_ITEM)
        code = first.wait_exit(timeout=30)
        d.check(code == 0, "the program ended with status %s" % code)
        d.wait_for("the item gone from the watcher", lambda: host.events("item-unregistered"))

        # 7. No watcher (GNOME without the extension): the window stays reachable.
        d.step("the watcher stops")
        host.stop()
        d.wait_for("the watcher gone from the bus", lambda: not bus.has_owner(WATCHER))
        third.start()
        window = d.wait_for("the main window on the accessibility bus", lambda: main_window(third), timeout=30)
        d.wait_for("the window shown", lambda: shown(window))
        d.wait_for("the first check", lambda: status_line(third) == TOP_UP_STATUS, timeout=30)
        d.check(shown(window), "after start-up and a check the window is still there, shown or minimised")
        d.check(bus.has_owner(WATCHER) is False, "still no watcher")
        exit_button = d.find("push button", EXIT_ITEM, within=window)
        d.check(exit_button is not None, "the window's exit button")
        d.press(exit_button)
        code = third.wait_exit(timeout=30)
        d.check(code == 0, "the program ended with status %s" % code)
        d.check("Логин=" + LOGIN in d.read_settings(folder), "the settings were written on exit")
    except d.TestFailure:
        dump_diagnostics((first, second, third), ws)
        raise
    finally:
        for program in (first, second, third):
            program.stop()
        portal.stop()
        ws.cleanup()


if __name__ == "__main__":
    d.run_test(test)
