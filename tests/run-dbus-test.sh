#!/bin/sh
# Runs a test program on a session bus of its own, as a desktop session has.
here=$(cd "$(dirname "$0")" && pwd)
exec dbus-run-session -- "$here/run-test.sh" "$@"
