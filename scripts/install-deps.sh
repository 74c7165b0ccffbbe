#!/usr/bin/env bash
# Installs the Debian packages Kestrel needs, only those that are missing.
#   install-deps.sh          what building and running the program need
#   install-deps.sh --test   that, and what the tests and benchmarks need
#   install-deps.sh --package   that, and what building the Debian package needs
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-image-formats-plugins
  qt6-qpa-plugins
  libxcb1-dev libxcb-ewmh-dev libxcb-res0-dev libxcb-xinput-dev libxcb-keysyms1-dev
  zlib1g-dev libssl-dev qtkeychain-qt6-dev
  xvfb xauth librsvg2-bin
)
# The tests run real players, a browser, a window manager and a tray.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  x11-utils xdotool trayer imagemagick hicolor-icon-theme
  openbox xcompmgr mpv mpv-mpris vlc ffmpeg chromium
  dbus-bin dbus-daemon gnome-keyring libsecret-tools
  desktop-file-utils appstream shared-mime-info lintian
  pulseaudio pulseaudio-utils
  ngircd
)
# CPack finds the programs with file and their dependencies with dpkg-shlibdeps.
PACKAGE_PACKAGES=(dpkg-dev file)
case "${1:-}" in
  --test) PACKAGES+=("${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}") ;;
  --package) PACKAGES+=("${PACKAGE_PACKAGES[@]}") ;;
  "") ;;
  *) echo "usage: install-deps.sh [--test | --package]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  SUDO="sudo"
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
