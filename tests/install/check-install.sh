#!/bin/sh
# Builds the Debian package of the build and unpacks it into a temporary root
# (without dpkg-deb, installs there), checks the files with lintian and the
# desktop's validators, and starts the installed program under the X server
# of run-e2e.sh with XDG_DATA_DIRS pointing into that root (then /usr/share,
# where the icon theme "hicolor" has its index).
#   check-install.sh install|package BUILD_DIR SOURCE_DIR
# "package" checks the package alone and ends; "install" checks the rest.
set -eu
mode=$1
build=$2
src=$3
id=io.github.kestrel.Kestrel
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-install.XXXXXX")
tmp=$(cd "$tmp" && pwd -P)
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

root=$tmp/root
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
if [ "$mode" = package ]; then
  if ! command -v dpkg-deb >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
    echo "check-install: dpkg-deb or dpkg-shlibdeps missing, the package is not built"
    exit 77
  fi
  # The Debian package of this build, unpacked; lintian finds no errors in it.
  (cd "$build" && cpack -G DEB -B "$tmp/package" >"$tmp/cpack.log" 2>&1) ||
    { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
  deb=$tmp/package/kestrel_${version}_amd64.deb
  [ -f "$deb" ] || fail "no $deb"
  dpkg-deb -f "$deb" Depends | grep -q 'libqt6core6' || fail "the Depends miss the Qt libraries: $(dpkg-deb -f "$deb" Depends)"
  dpkg-deb -x "$deb" "$root"
  [ -f "$root/usr/share/doc/kestrel/copyright" ] && [ -f "$root/usr/share/doc/kestrel/changelog.gz" ] ||
    fail "the package has no copyright or changelog"
  if command -v lintian >/dev/null; then
    lintian --fail-on error --allow-root "$deb" >"$tmp/lintian.log" 2>&1 ||
      { cat "$tmp/lintian.log" >&2; fail "lintian found errors"; }
  fi
else
  DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
fi
share=$root/usr/share

# What is installed, and nothing of the tests or the local list service.
for f in bin/kestrel share/kestrel/Resources.rcc share/kestrel/themes/Dusk.kestrel2theme share/applications/$id.desktop \
         share/metainfo/$id.metainfo.xml share/mime/packages/$id.xml share/man/man1/kestrel.1.gz \
         share/icons/hicolor/scalable/apps/$id.svg share/icons/hicolor/symbolic/apps/$id-symbolic.svg; do
  [ -f "$root/usr/$f" ] || fail "missing /usr/$f"
done
for size in 16 22 24 32 48 64 128 256; do
  [ -f "$share/icons/hicolor/${size}x${size}/apps/$id.png" ] || fail "missing the ${size}px icon"
done
extra=$(cd "$root/usr/bin" && ls | grep -v '^kestrel$' || true)
[ -z "$extra" ] || fail "installed beside the program: $extra"
if [ "$mode" = package ]; then
  echo "check-install: the package is good"
  exit 0
fi

desktop-file-validate "$share/applications/$id.desktop"
appstreamcli validate --no-net --pedantic "$share/metainfo/$id.metainfo.xml" >"$tmp/appstream.log" ||
  { cat "$tmp/appstream.log" >&2; fail "the metainfo is not valid"; }
# The file type becomes part of the MIME database, found by its extension.
update-mime-database "$share/mime" >"$tmp/mime.log" 2>&1 || { cat "$tmp/mime.log" >&2; fail "update-mime-database failed"; }
grep -q 'kestrel2theme' "$share/mime/globs2" || fail "the theme file type is not in the MIME database"
grep -q '^MimeType=application/x-kestrel2theme;$' "$share/applications/$id.desktop" ||
  fail "the desktop entry does not open theme files"

# "kestrel --help" and the manual page list the same options.
"$root/usr/bin/kestrel" --help | sed -n 's/^  \([^ ][^ ]*\).*/\1/p' | sort >"$tmp/help-options"
gzip -dc "$share/man/man1/kestrel.1.gz" |
  awk '/^\.SH /{opts = ($2 == "OPTIONS")} opts && prev == ".TP" {print $2} {prev = $1}' | tr -d '"' | sed 's/\\-/-/g' | sort >"$tmp/man-options"
[ -s "$tmp/help-options" ] || fail "kestrel --help listed no options"
diff -u "$tmp/help-options" "$tmp/man-options" || fail "kestrel --help and the manual page list different options"

# The installed program starts, finds its resources in the root and writes
# an autostart entry that copies the installed desktop entry.
data=$tmp/data
mkdir -p "$data/Users/tester/Settings" "$tmp/config" "$tmp/runtime"
chmod 700 "$tmp/runtime"
printf 'System_JoinedClub=1\r\nSystem_WizardUsed=1\r\n' >"$data/Users/tester/Settings/PreInit"
cp "$src/tests/core/fixtures/SettingsExtended.golden.xml" "$data/Users/tester/Settings/SettingsExtended.xml"
grep -q '<Opt_System_StartUpWindows>1<' "$data/Users/tester/Settings/SettingsExtended.xml" ||
  fail "the settings fixture no longer starts with the desktop"
# Leaks are checked in the in-process tests, as for the other runs of the whole program.
ASAN_OPTIONS="detect_leaks=0:abort_on_error=0" XDG_DATA_DIRS=$share:/usr/share XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/xdg-data XDG_RUNTIME_DIR=$tmp/runtime \
  "$root/usr/bin/kestrel" --data-dir "$data" --profile tester >"$tmp/program.log" 2>&1 &
pid=$!
entry=$tmp/config/autostart/$id.desktop
i=0
while [ ! -f "$entry" ] && [ $i -lt 600 ] && kill -0 "$pid" 2>/dev/null; do
  sleep 0.1; i=$((i + 1))
done
[ -f "$entry" ] || { cat "$tmp/program.log" >&2; fail "no autostart entry $entry"; }
grep -q "^Exec=\"$root/usr/bin/kestrel\"\$" "$entry" || { cat "$entry" >&2; fail "the autostart entry starts something else"; }
grep -q '^X-GNOME-Autostart-enabled=true$' "$entry" || fail "the autostart entry is not enabled"
grep -v '^Exec=' "$share/applications/$id.desktop" >"$tmp/installed-entry"
grep -v -e '^Exec=' -e '^X-GNOME-Autostart-enabled=' "$entry" >"$tmp/autostart-entry"
diff -u "$tmp/installed-entry" "$tmp/autostart-entry" || fail "the autostart entry is not a copy of the desktop entry"
desktop-file-validate "$entry"
# A new themes folder starts with the themes installed with the program.
cmp -s "$share/kestrel/themes/Dusk.kestrel2theme" "$data/Themes/Dusk.kestrel2theme" ||
  fail "the sample theme was not copied into the new themes folder"
# The window's icon comes from the installed icon theme, not from the one
# picture built into the program: the first picture of its icon (width,
# height, then ARGB values) against the installed picture of that size, pixel
# by pixel (a few edge pixels may round differently). The main window may be
# made again as its settings apply, so this is asked until it holds.
icon_differs() {
  window=$(xdotool search --onlyvisible --pid "$pid" --name '^Kestrel' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] || { echo "no window"; return; }
  xprop -id "$window" -notype -f _NET_WM_ICON 32c _NET_WM_ICON 2>/dev/null | sed 's/^[^=]*= *//' | tr -d ' ' |
    tr ',' '\n' >"$tmp/icon"
  w=$(sed -n 1p "$tmp/icon")
  h=$(sed -n 2p "$tmp/icon")
  png=$share/icons/hicolor/${w}x${h}/apps/$id.png
  [ -f "$png" ] || { echo "an icon of ${w}x${h}, not one of the installed sizes"; return; }
  convert "$png" -depth 8 rgba:- | od -An -v -tu1 | tr -s ' ' '\n' | grep -v '^$' |
    awk '{ v[NR % 4] = $1 } NR % 4 == 0 { printf "%.0f\n", v[0] * 16777216 + v[1] * 65536 + v[2] * 256 + v[3] }' >"$tmp/png"
  differ=$(sed -n "3,$((w * h + 2))p" "$tmp/icon" | paste - "$tmp/png" | awk '$1 != $2 { d++ } END { print d + 0 }')
  [ "$differ" -le $((w * h / 50)) ] || echo "$differ of $((w * h)) pixels differ from the installed icon"
}
i=0
while why=$(icon_differs) && [ -n "$why" ] && [ $i -lt 100 ] && kill -0 "$pid" 2>/dev/null; do
  sleep 0.1; i=$((i + 1))
done
[ -z "$why" ] || { cat "$tmp/program.log" >&2; fail "the window's icon is not the installed one: $why"; }
kill "$pid"
wait "$pid" || true
pid=""
if grep -q 'Sanitizer' "$tmp/program.log"; then
  cat "$tmp/program.log" >&2
  fail "the installed program reported a fault"
fi
echo "check-install: all good"
