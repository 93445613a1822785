#!/usr/bin/python3
"""A desktop portal that knows one setting, the appearance's color-scheme, on the session bus the
environment names: it answers Settings.Read and ReadOne and emits SettingChanged when told.

    portal-settings.py <scheme: 0 none, 1 dark, 2 light> [--without-read-one]

--without-read-one: an older portal, which knows Read alone (ReadOne is an unknown method).

Prints "ready" once it owns the portal's name; then each line "set <scheme>" on standard input
changes the scheme, emits the signal and prints "set <scheme>".
"""
import sys

from gi.repository import Gio, GLib

NAME = 'org.freedesktop.portal.Desktop'
PATH = '/org/freedesktop/portal/desktop'
NAMESPACE = 'org.freedesktop.appearance'
KEY = 'color-scheme'
XML = '''
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll"><arg type="as" direction="in"/><arg type="a{sa{sv}}" direction="out"/></method>
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
'''

scheme = int(sys.argv[1])
if '--without-read-one' in sys.argv[2:]:
    XML = '\n'.join(line for line in XML.split('\n') if '"ReadOne"' not in line)
loop = GLib.MainLoop()


def on_call(bus, sender, path, interface, method, params, invocation):
    if method == 'ReadAll':
        invocation.return_value(GLib.Variant('(a{sa{sv}})', ({NAMESPACE: {KEY: GLib.Variant('u', scheme)}},)))
        return
    space, key = params.unpack()
    if (space, key) != (NAMESPACE, KEY):
        invocation.return_dbus_error('org.freedesktop.portal.Error.NotFound', 'Requested setting not found')
    elif method == 'Read':  # the older call wraps the value once more
        invocation.return_value(GLib.Variant('(v)', (GLib.Variant('v', GLib.Variant('u', scheme)),)))
    else:
        invocation.return_value(GLib.Variant('(v)', (GLib.Variant('u', scheme),)))


def on_property(bus, sender, path, interface, name):
    return GLib.Variant('u', 2)


def on_bus(bus, name):
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    bus.register_object(PATH, node.interfaces[0], on_call, on_property, None)


def on_name(bus, name):
    print('ready', flush=True)

    def on_line(channel, condition):
        global scheme
        line = channel.readline()
        if not line:
            loop.quit()
            return False
        parts = line.split()
        if len(parts) == 2 and parts[0] == 'set':
            scheme = int(parts[1])
            bus.emit_signal(None, PATH, 'org.freedesktop.portal.Settings', 'SettingChanged',
                            GLib.Variant('(ssv)', (NAMESPACE, KEY, GLib.Variant('u', scheme))))
            bus.flush_sync(None)
            print('set', scheme, flush=True)
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP, on_line)


def on_lost(bus, name):
    print('could not own ' + NAME, file=sys.stderr, flush=True)
    loop.quit()


Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
loop.run()
