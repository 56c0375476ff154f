"""The tests' D-Bus session as a small client: method calls and properties (Gio)."""

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


class Bus:
    def __init__(self):
        self.connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def call(self, name, path, interface, method, signature=None, args=None):
        parameters = GLib.Variant(signature, args) if signature else None
        return self.connection.call_sync(name, path, interface, method, parameters, None,
                                         Gio.DBusCallFlags.NONE, 5000, None).unpack()

    def get(self, name, path, interface, prop):
        return self.call(name, path, "org.freedesktop.DBus.Properties", "Get", "(ss)", (interface, prop))[0]

    def get_all(self, name, path, interface):
        return self.call(name, path, "org.freedesktop.DBus.Properties", "GetAll", "(s)", (interface,))[0]

    def has_owner(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         "(s)", (name,))[0]
