#!/bin/sh
# Inside xvfb-run: start the desktop pieces, run the test, clean up.
here=$(cd "$(dirname "$0")" && pwd)
export QT_QPA_PLATFORM=xcb
. "$here/test-env.sh"
case "$*" in
  *--gtest_list_tests*) exec "$@" ;; # listing needs no desktop
esac

# Starts "$@" in the background as $pid and waits up to 30 s for the check
# to pass. Now and then a program fails to open the new display right after
# the server started ("cannot open display"): it is started again, up to
# three times.
start_piece() {
  check=$1; shift
  tries=0
  while [ $tries -lt 3 ]; do
    "$@" >/dev/null 2>&1 &
    pid=$!
    i=0
    while [ $i -lt 300 ]; do
      sh -c "$check" >/dev/null 2>&1 && return 0
      kill -0 $pid 2>/dev/null || break
      sleep 0.1; i=$((i + 1))
    done
    kill $pid 2>/dev/null
    wait $pid 2>/dev/null
    tries=$((tries + 1))
  done
  echo "e2e-session: $1 did not start" >&2
  return 1
}

# Before openbox is up xprop says "no such atom on any window": only a
# window id means a manager runs.
start_piece 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' openbox --sm-disable
wm=$pid
# The tray is there once its window is.
start_piece 'xdotool search --classname trayer' \
  trayer --edge top --align right --widthtype pixel --width 120 --height 24
tray=$pid
"$@"
rc=$?
kill $tray $wm 2>/dev/null
wait 2>/dev/null
exit $rc
