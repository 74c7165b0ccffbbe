#!/bin/sh
# Inside xvfb-run: start the desktop pieces, run the test, clean up.
here=$(cd "$(dirname "$0")" && pwd)
export QT_QPA_PLATFORM=xcb
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"
# Tests never reach the real services: unless a test says otherwise, they
# point at a closed port on loopback.
export KESTREL_SERVICE_URL="${KESTREL_SERVICE_URL:-http://127.0.0.1:9}"
export KESTREL_API_URL="${KESTREL_API_URL:-http://127.0.0.1:9}"
export KESTREL_MAKER_URL="${KESTREL_MAKER_URL:-http://127.0.0.1:9}"
export QT_LOGGING_RULES="${QT_LOGGING_RULES:-kestrel.*=true}"
case "$*" in
  *--gtest_list_tests*) exec "$@" ;; # listing needs no desktop
esac
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
i=0
while [ $i -lt 50 ] && ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; do
  sleep 0.1; i=$((i + 1))
done
trayer --edge top --align right --widthtype pixel --width 120 --height 24 >/dev/null 2>&1 &
tray=$!
sleep 0.5
"$@"
rc=$?
kill $tray $wm 2>/dev/null
wait 2>/dev/null
exit $rc
