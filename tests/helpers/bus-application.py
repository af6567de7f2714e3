#!/usr/bin/python3
# A GApplication that plays an application in the tests: GLib's own
# application class on the session bus of $DBUS_SESSION_BUS_ADDRESS, with no
# window (as a native Wayland application shows none to X), holding some
# memory of its own. With --quit-action it exports the "quit" action GTK and
# GNOME applications carry (Ctrl+Q), and quits when it is activated;
# without, it exports another action only.
#
#   bus-application.py APP_ID [--quit-action] [--hold-mib N]
import sys

from gi.repository import Gio, GLib


def main(argv):
    app_id = argv[1]
    with_quit = "--quit-action" in argv
    hold_mib = int(argv[argv.index("--hold-mib") + 1]) if "--hold-mib" in argv else 0

    # Touched, so it is resident and counts in the footprint.
    held = bytearray(hold_mib * 1024 * 1024)
    for i in range(0, len(held), 4096):
        held[i] = 1

    app = Gio.Application(application_id=app_id, flags=Gio.ApplicationFlags.FLAGS_NONE)
    app.connect("activate", lambda _: None)
    about = Gio.SimpleAction.new("about", None)
    app.add_action(about)
    if with_quit:
        quit_action = Gio.SimpleAction.new("quit", None)
        quit_action.connect("activate", lambda *_: app.quit())
        app.add_action(quit_action)
    # No window keeps it running: it runs until it is asked to quit.
    app.hold()
    status = app.run([argv[0]])
    del held
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
