#!/usr/bin/env bash
# Installs what is missing, builds the release program and starts it.
#   ./kestrel.sh [--build] [--demo] [program options]
set -euo pipefail
cd "$(dirname "$0")"
BUILD_ONLY=0
DEMO=0
ARGS=()
for a in "$@"; do
  case "$a" in
    --build) BUILD_ONLY=1 ;;
    --demo) DEMO=1 ;;
    *) ARGS+=("$a") ;;
  esac
done
./scripts/install-deps.sh
BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTREL_TESTS=OFF -DKESTREL_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
[ "$BUILD_ONLY" -eq 1 ] && exit 0

PROGRAM="$BUILD/bin/kestrel"
if [ "$DEMO" -eq 1 ]; then
  PROFILE_DIR=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-demo.XXXXXX")
  echo "profile: $PROFILE_DIR/Users/demo"
  ARGS=(--data-dir "$PROFILE_DIR" --profile demo "${ARGS[@]}")
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting under Xvfb." >&2
  exec xvfb-run -a "$PROGRAM" "${ARGS[@]}"
fi
exec "$PROGRAM" "${ARGS[@]}"
