#!/usr/bin/python3
"""logind and NetworkManager as the program sees them on the system bus, for the tests: run on
the bus that DBUS_SYSTEM_BUS_ADDRESS names (a private one of the test's own). It owns
org.freedesktop.login1 and org.freedesktop.NetworkManager, prints "READY" once both names
are owned, and takes commands on standard input, one a line:

    sleep            PrepareForSleep(true)
    wake             PrepareForSleep(false)
    network STATE    NetworkManager's State becomes STATE (70: connected, global; 20:
                     disconnected): StateChanged(STATE) and PropertiesChanged

Each command is answered with one line "DONE <command>" once its signals are sent. Signals
go out from the connection that owns the names, as the real services send them.
"""

import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

LOGIN_XML = """
<node>
  <interface name="org.freedesktop.login1.Manager">
    <signal name="PrepareForSleep"><arg type="b"/></signal>
  </interface>
</node>
"""

NETWORK_XML = """
<node>
  <interface name="org.freedesktop.NetworkManager">
    <property name="State" type="u" access="read"/>
    <signal name="StateChanged"><arg type="u"/></signal>
  </interface>
</node>
"""

NETWORK = "org.freedesktop.NetworkManager"
NETWORK_PATH = "/org/freedesktop/NetworkManager"


def main():
    state = [int(sys.argv[1]) if len(sys.argv) > 1 else 70]
    connection = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
    loop = GLib.MainLoop()

    login_node = Gio.DBusNodeInfo.new_for_xml(LOGIN_XML)
    network_node = Gio.DBusNodeInfo.new_for_xml(NETWORK_XML)
    connection.register_object("/org/freedesktop/login1", login_node.interfaces[0], None, None, None)

    def get_property(_connection, _sender, _path, _interface, name):
        return GLib.Variant("u", state[0]) if name == "State" else None

    connection.register_object(NETWORK_PATH, network_node.interfaces[0], None, get_property, None)

    owned = []

    def acquired(_connection, name):
        owned.append(name)
        if len(owned) == 2:
            print("READY", flush=True)

    def lost(_connection, name):
        print("LOST " + name, flush=True)
        loop.quit()

    for name in ("org.freedesktop.login1", NETWORK):
        Gio.bus_own_name_on_connection(connection, name, Gio.BusNameOwnerFlags.NONE, acquired, lost)

    def command(channel, _condition):
        line = channel.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if words == ["sleep"] or words == ["wake"]:
            connection.emit_signal(None, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                   "PrepareForSleep", GLib.Variant("(b)", (words[0] == "sleep",)))
        elif len(words) == 2 and words[0] == "network":
            state[0] = int(words[1])
            connection.emit_signal(None, NETWORK_PATH, NETWORK, "StateChanged", GLib.Variant("(u)", (state[0],)))
            connection.emit_signal(None, NETWORK_PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                   GLib.Variant("(sa{sv}as)", (NETWORK, {"State": GLib.Variant("u", state[0])}, [])))
        else:
            print("UNKNOWN " + line.strip(), flush=True)
            return True
        connection.flush_sync(None)
        print("DONE " + line.strip(), flush=True)
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                      command)
    loop.run()


if __name__ == "__main__":
    main()
