#!/bin/sh
# Inside xvfb-run: start the desktop pieces, run the test, clean up.
here=$(cd "$(dirname "$0")" && pwd)
export QT_QPA_PLATFORM=xcb
. "$here/test-env.sh"
case "$*" in
  *--gtest_list_tests*) exec "$@" ;; # listing needs no desktop
esac
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
i=0
while [ $i -lt 300 ] && ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; do
  sleep 0.1; i=$((i + 1))
done
trayer --edge top --align right --widthtype pixel --width 120 --height 24 >/dev/null 2>&1 &
tray=$!
# The tray is there once its window is.
i=0
while [ $i -lt 300 ] && ! xdotool search --classname trayer >/dev/null 2>&1; do
  sleep 0.1; i=$((i + 1))
done
"$@"
rc=$?
kill $tray $wm 2>/dev/null
wait 2>/dev/null
exit $rc
