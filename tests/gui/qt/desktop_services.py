#!/usr/bin/python3
"""Small desktop services of the tests' own on the session bus (Gio), each run as a process
of its own and reporting on stdout, one line per event: "READY" once the name is owned,
then one JSON object per call.

    desktop_services.py notifications
        org.freedesktop.Notifications: records every Notify call (application name, icon,
        summary, body, hints' names, time-out) and answers with a fresh id.
    desktop_services.py status-notifier
        org.kde.StatusNotifierWatcher with a host of its own (as KDE Plasma or GNOME's
        AppIndicator extension provide): records every item that registers and drops it
        when its owner leaves the bus.
"""

import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NOTIFICATIONS_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""


def report(record):
    print(json.dumps(record, ensure_ascii=False), flush=True)


def own(connection, name, on_owned):
    def acquired(_connection, _name):
        on_owned()
        print("READY", flush=True)

    def lost(_connection, _name):
        report({"event": "name-lost", "name": name})
        loop.quit()

    Gio.bus_own_name_on_connection(connection, name, Gio.BusNameOwnerFlags.NONE, acquired, lost)


def notifications(connection):
    node = Gio.DBusNodeInfo.new_for_xml(NOTIFICATIONS_XML)
    counter = [0]

    def call(_connection, sender, _path, _interface, method, parameters, invocation):
        if method == "Notify":
            app_name, replaces, icon, summary, body, actions, hints, timeout = parameters.unpack()
            counter[0] += 1
            image = hints.get("image-data")
            report({"event": "notify", "app_name": app_name, "replaces_id": replaces, "app_icon": icon,
                    "summary": summary, "body": body, "actions": actions, "hints": sorted(hints),
                    "image_size": [image[0], image[1]] if image else None, "expire_timeout": timeout,
                    "id": counter[0]})
            invocation.return_value(GLib.Variant("(u)", (counter[0],)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("recorder", "saldomon-tests", "1", "1.2")))
        elif method == "CloseNotification":
            invocation.return_value(None)

    connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], call, None, None)
    own(connection, "org.freedesktop.Notifications", lambda: None)


def status_notifier(connection):
    node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
    items = []  # "service/path" as registered
    watches = {}

    def emit(signal, argument=None):
        connection.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", signal,
                               GLib.Variant("(s)", (argument,)) if argument is not None else None)

    def item_gone(_connection, name, entry):
        if entry in items:
            items.remove(entry)
            report({"event": "item-unregistered", "item": entry})
            emit("StatusNotifierItemUnregistered", entry)
        Gio.bus_unwatch_name(watches.pop(entry))

    def call(_connection, sender, _path, _interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            (service,) = parameters.unpack()
            # An item names its bus name or its object path; either way the sender owns it.
            bus_name, path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
            entry = bus_name + path
            if entry not in items:
                items.append(entry)
                watches[entry] = Gio.bus_watch_name_on_connection(
                    connection, sender, Gio.BusNameWatcherFlags.NONE, None,
                    lambda c, n, e=entry: item_gone(c, n, e))
            invocation.return_value(None)
            report({"event": "item-registered", "service": service, "sender": sender,
                    "bus_name": bus_name, "path": path})
            emit("StatusNotifierItemRegistered", entry)
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def get_property(_connection, _sender, _path, _interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    connection.register_object("/StatusNotifierWatcher", node.interfaces[0], call, get_property, None)

    def owned():
        # The host of this watcher: the name a host owns, then the host signal.
        Gio.bus_own_name_on_connection(connection, "org.kde.StatusNotifierHost-%d" % GLib.get_real_time(),
                                       Gio.BusNameOwnerFlags.NONE, None, None)
        emit("StatusNotifierHostRegistered")

    own(connection, "org.kde.StatusNotifierWatcher", owned)


if __name__ == "__main__":
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()
    {"notifications": notifications, "status-notifier": status_notifier}[sys.argv[1]](connection)
    loop.run()
