#!/bin/sh
# Runs one end-to-end test program on an X server of its own, with a window
# manager (openbox) and a tray (trayer), as a user's desktop would have.
here=$(cd "$(dirname "$0")" && pwd)
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" sh "$here/e2e-session.sh" "$@"
