#!/bin/sh
# Runs a test program on a session bus of its own with an unlocked
# gnome-keyring on it, as a desktop session has.
here=$(cd "$(dirname "$0")" && pwd)
exec dbus-run-session --config-file="$here/dbus-session.conf" -- sh -c '
  XDG_DATA_HOME=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-keyring.XXXXXX")
  export XDG_DATA_HOME KESTREL_TEST_KEYRING=1
  printf test | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  # The daemon may take its name on the bus a moment after it returns.
  i=0
  while [ $i -lt 100 ] && ! dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
    sleep 0.1; i=$((i + 1))
  done
  "$0"/run-test.sh "$@"
  rc=$?
  rm -rf "$XDG_DATA_HOME"
  exit $rc' "$here" "$@"
