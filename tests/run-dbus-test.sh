#!/bin/sh
# Runs a test program on a session bus of its own, as a desktop session has,
# with none of the machine's activatable services.
here=$(cd "$(dirname "$0")" && pwd)
exec dbus-run-session --config-file="$here/dbus-session.conf" -- "$here/run-test.sh" "$@"
