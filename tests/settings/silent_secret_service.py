#!/usr/bin/python3
"""A Secret Service that never answers: owns org.freedesktop.secrets on the session bus
and drops every method call sent to it without a reply. Prints "READY" once it owns the
name. When it is killed, the bus answers the calls it held with an error."""
import sys

from gi.repository import Gio, GLib


def drop_calls(connection, message, incoming):
    if incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL \
            and message.get_sender() != "org.freedesktop.DBus":
        return None
    return message


def main():
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.add_filter(drop_calls)

    def acquired(*_):
        print("READY", flush=True)

    def lost(*_):
        print("could not own org.freedesktop.secrets", file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(bus, "org.freedesktop.secrets",
                                   Gio.BusNameOwnerFlags.NONE, acquired, lost)
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
