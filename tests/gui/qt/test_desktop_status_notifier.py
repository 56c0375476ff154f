#!/usr/bin/python3
"""The real program with a StatusNotifierItem tray (run under tests/support/with-session
desktop-notray, with a StatusNotifierWatcher and host of the test's own on the session bus,
as KDE Plasma or GNOME's AppIndicator extension provide).

The item registers once the window has docked (hidden); its icon comes in several sizes,
its tooltip carries the tray hint (the program's title, then the balance after a check);
Activate (a left click) shows and hides the window; the host's ContextMenu opens the tray
menu; the exported menu (com.canonical.dbusmenu) has the tray menu's items. The host going
away leaves the window in the task bar, its return takes it back. The menu's
"Выход (Выгрузить)" clicked ends the program.
"""

import os
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import GLib  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import saldomon_desktop as d  # noqa: E402
from session_bus import Bus  # noqa: E402

LOGIN = "demo"
HINT_TEXT = "Баланс: 123,45 рублей"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"


def registered_items(bus):
    return bus.get("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                   "RegisteredStatusNotifierItems")


def main_window_where(what, condition):
    def probe():
        window = d.find_main_window()
        return window if window and condition(window) else None
    return d.wait_for(what, probe)


def test(args):
    ws = d.Workspace(args.output)
    portal = d.DemoPortal(args.source_dir, ws.dir)
    host = d.DesktopService("status-notifier")
    program = d.Program(args.program, os.path.join(ws.dir, "program"),
                        extra_env={"LC_ALL": "", "LANG": "ru_RU.UTF-8"})
    bus = Bus()
    try:
        d.write_settings(program.folder, portal.base_url, portal.ca_path, LOGIN, ["Пароль=" + d.PASSWORD_HEX])
        program.start()

        # 1. Docked after its start-up showing: hidden, with the item registered.
        window = d.wait_for("the main window", d.find_main_window)
        registered = d.wait_for("the item registered with the watcher", lambda: host.events("item-registered"))
        d.step("registered: %s" % registered)
        window = main_window_where("the window docked into the tray", d.is_withdrawn)
        service = registered[0]["bus_name"]
        path = registered[0]["path"]
        d.check(registered_items(bus) == [service + path], "the watcher lists the item: %s" % registered_items(bus))

        item = bus.get_all(service, path, ITEM_INTERFACE)
        d.check((item["Id"], item["Title"], item["Status"], item["Category"]) ==
                ("Saldomon", "Saldomon", "Active", "ApplicationStatus"), "item properties %s" % {
                    k: item[k] for k in ("Id", "Title", "Status", "Category")})
        sizes = [(w, h) for w, h, _ in item["IconPixmap"]]
        d.check((16, 16) in sizes and (48, 48) in sizes and (96, 96) in sizes, "icon sizes %s" % sizes)
        d.check(all(len(pixels) == w * h * 4 for w, h, pixels in item["IconPixmap"]), "ARGB32 pixels")
        d.check(item["ToolTip"][2] == "Saldomon", "first tooltip: the program's title, not %r" % (item["ToolTip"],))

        # 2. The first check (5 s after start): the hint in the tooltip.
        d.wait_for("the balance in the item's tooltip",
                   lambda: bus.get(service, path, ITEM_INTERFACE, "ToolTip")[2] == HINT_TEXT, timeout=30)

        # 3. Activate shows the window, again hides it.
        bus.call(service, path, ITEM_INTERFACE, "Activate", "(ii)", (0, 0))
        window = main_window_where("the window shown by Activate", d.is_viewable)
        time.sleep(0.6)
        bus.call(service, path, ITEM_INTERFACE, "Activate", "(ii)", (0, 0))
        d.wait_for("the window hidden by Activate", lambda: d.is_withdrawn(window))

        # 4. A host that draws no menu asks the item to: the tray menu pops up there.
        bus.call(service, path, ITEM_INTERFACE, "ContextMenu", "(ii)", (600, 300))
        menu = d.wait_for("the tray menu", d.popup_menu_open, timeout=10)
        d.check(d.client_geometry(menu)[:2] == (600, 300), "the menu at the point asked: %s" % (d.client_geometry(menu),))
        d.keys("Escape")
        d.wait_for("the menu to close", lambda: d.popup_menu_open() is None)

        # 5. The exported menu: the tray menu's items, in order, enabled, with pictures.
        menu_path = item["Menu"]
        revision, (root_id, root_properties, children) = bus.call(service, menu_path, MENU_INTERFACE, "GetLayout",
                                                                  "(iias)", (0, -1, []))
        d.check(root_id == 0 and root_properties.get("children-display") == "submenu", "the menu's root")
        labels = [child[1].get("label") for child in children]
        d.check(labels == d.WINDOW.menu_captions("trayMenu"), "menu items %s" % labels)
        d.check(all(child[1].get("enabled") and child[1].get("icon-data") for child in children),
                "every item enabled, with its picture")

        # 6. The host goes away: the window waits in the task bar; it comes back (a panel
        #    restarted): the item registers again and takes the window.
        d.step("host stops")
        host.stop()
        window = main_window_where("the window in the task bar", d.is_minimised)
        d.step("host starts again")
        host = d.DesktopService("status-notifier")
        d.wait_for("the item registered again", lambda: host.events("item-registered"))
        window = main_window_where("the window back in the tray", d.is_withdrawn)

        # 7. "Выход (Выгрузить)" clicked in the host's menu ends the program.
        exit_id = next(child[0] for child in children if child[1].get("label") == "Выход (Выгрузить)")
        bus.call(service, menu_path, MENU_INTERFACE, "Event", "(isvu)",
                 (exit_id, "clicked", GLib.Variant("s", ""), 0))
        code = program.wait_exit()
        d.check(code == 0, "the program ended with status %s" % code)
        d.check("Логин=" + LOGIN in d.read_settings(program.folder), "the settings were written on exit")
        d.wait_for("the item gone from the watcher", lambda: host.events("item-unregistered"))
    except d.TestFailure:
        d.dump_diagnostics(program, ws)
        raise
    finally:
        program.stop()
        host.stop()
        portal.stop()
        ws.cleanup()


if __name__ == "__main__":
    d.run_test(test)
