#!/bin/sh
# Runs a widget test program on an X server of its own (run-e2e.sh) and a
# session bus of its own: without one, D-Bus would start a bus for the X
# display and leave it running.
here=$(cd "$(dirname "$0")" && pwd)
exec dbus-run-session --config-file="$here/dbus-session.conf" -- "$here/run-e2e.sh" "$@"
