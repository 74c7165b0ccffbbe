#!/bin/sh
# Runs one end-to-end test program on an X server of its own, with a window
# manager (openbox) and a tray (trayer), as a user's desktop would have.
# The server picks a free display itself (-displayfd): two test runs side by
# side never race for one number, as they can with xvfb-run -a.
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-e2e.XXXXXX")
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
i=0
while [ $i -lt 300 ] && ! grep -q '^[0-9]' "$tmp/display" 2>/dev/null; do
  kill -0 $xvfb 2>/dev/null || break
  sleep 0.1; i=$((i + 1))
done
if ! grep -q '^[0-9]' "$tmp/display" 2>/dev/null; then
  echo "run-e2e: Xvfb did not start" >&2
  cat "$tmp/xvfb.log" >&2
  kill $xvfb 2>/dev/null
  rm -rf "$tmp"
  exit 1
fi
DISPLAY=:$(head -n 1 "$tmp/display")
export DISPLAY
unset XAUTHORITY WAYLAND_DISPLAY
sh "$here/e2e-session.sh" "$@"
rc=$?
kill $xvfb 2>/dev/null
wait $xvfb 2>/dev/null
rm -rf "$tmp"
exit $rc
