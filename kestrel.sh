#!/usr/bin/env bash
# Installs what is missing, builds the release program and starts it.
#   ./kestrel.sh [--build] [--demo] [--package] [program options]
#   --package builds build/package/kestrel_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")"
BUILD_ONLY=0
DEMO=0
PACKAGE=0
ARGS=()
for a in "$@"; do
  case "$a" in
    --build) BUILD_ONLY=1 ;;
    --demo) DEMO=1 ;;
    --package) PACKAGE=1 ;;
    *) ARGS+=("$a") ;;
  esac
done
if [ "$PACKAGE" -eq 1 ]; then
  ./scripts/install-deps.sh --package
  # A Release build of its own, installed to /usr by CPack.
  cmake -S . -B build/deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DKESTREL_TESTS=OFF -DKESTREL_BENCH=OFF >/dev/null
  cmake --build build/deb -j"$(nproc)"
  (cd build/deb && cpack -G DEB -B "$PWD/../package" >/dev/null)
  rm -rf build/package/_CPack_Packages
  ls build/package/kestrel_*_amd64.deb
  exit 0
fi
./scripts/install-deps.sh
BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTREL_TESTS=OFF -DKESTREL_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
[ "$BUILD_ONLY" -eq 1 ] && exit 0

PROGRAM="$BUILD/bin/kestrel"
if [ "$DEMO" -eq 1 ]; then
  # The local list service with its sample list, and a profile of the demo's own.
  DEMO_DIR=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-demo.XXXXXX")
  STATE="$DEMO_DIR/service-state.json"
  REQUESTS="$DEMO_DIR/service-requests.jsonl"
  "$BUILD/bin/kestrel-local-service" --sample --state "$STATE" --log "$REQUESTS" --port 0 > "$DEMO_DIR/service.out" 2>&1 &
  SERVICE_PID=$!
  trap 'kill $SERVICE_PID 2>/dev/null' EXIT
  URL=""
  for _ in $(seq 1 100); do
    URL=$(head -n 1 "$DEMO_DIR/service.out" 2>/dev/null | grep -o 'http://[^ ]*' || true)
    [ -n "$URL" ] && break
    kill -0 $SERVICE_PID 2>/dev/null || { cat "$DEMO_DIR/service.out" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$URL" ] || { echo "The local list service did not start." >&2; exit 1; }
  mkdir -p "$DEMO_DIR/data/Users/demo/Settings"
  # The demo profile has answered the club question already.
  printf 'System_JoinedClub=1\r\nSystem_WizardUsed=1\r\n' > "$DEMO_DIR/data/Users/demo/Settings/PreInit"
  # Log in as the sample user at start; the password is the one the older
  # search interface of the local service takes. No autostart entry for a demo.
  sed -e 's|<Opt_System_AutoLogin>0<|<Opt_System_AutoLogin>1<|' \
      -e 's|<Opt_System_UserBox><|<Opt_System_UserBox>demo<|' \
      -e 's|<PasswordBox_Text><|<PasswordBox_Text>3F3C342A<|' \
      -e 's|<Opt_System_StartUpWindows>1<|<Opt_System_StartUpWindows>0<|' \
      -e 's|<PlgOpt_MALUpdates_DirectUpdate>0<|<PlgOpt_MALUpdates_DirectUpdate>1<|' \
      -e 's|<PlgOpt_MALUpdates_NeverUpdate>1<|<PlgOpt_MALUpdates_NeverUpdate>0<|' \
      -e 's|<PlgOpt_MALUpdates_ScheduledUpdate>1<|<PlgOpt_MALUpdates_ScheduledUpdate>0<|' \
      -e 's|<PlgOpt_MALUpdates_SmartUpdate>1<|<PlgOpt_MALUpdates_SmartUpdate>0<|' \
      -e 's|<PlugPanelTorrents>0<|<PlugPanelTorrents>1<|' \
      tests/core/fixtures/SettingsExtended.golden.xml > "$DEMO_DIR/data/Users/demo/Settings/SettingsExtended.xml"
  # The first episode played shows the whole road at once: updates are sent
  # as soon as an episode is recognised, and mpv, VLC and MPRIS players are watched.
  printf '24# MPV\r\n11# VLC (all versions)\r\n25# MPRIS (players on D-Bus)\r\n01# MPC (all versions)\r\n' \
    > "$DEMO_DIR/data/Users/demo/Settings/PlgRecognitionPlayers"
  # The torrents plugin reads the local service's sample feeds.
  export KESTREL_TORRENTS_URL="$URL"
  # Continuous numbering: the service's rules for its own sequels.
  export KESTREL_RELATIONS_URL="$URL/anime-relations.txt"
  # Without a browser the program fetches the local service's login page itself.
  [ -n "${BROWSER:-}" ] || export KESTREL_BROWSER=loopback
  echo "service: $URL"
  echo "state: $STATE"
  echo "requests: $REQUESTS"
  echo "profile: $DEMO_DIR/data/Users/demo"
  ARGS=(--data-dir "$DEMO_DIR/data" --profile demo --service-url "$URL" --api-url "$URL" --maker-url "$URL"
        --no-autostart "${ARGS[@]}")
fi

run() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting under Xvfb." >&2
    xvfb-run -a "$PROGRAM" "${ARGS[@]}"
  else
    "$PROGRAM" "${ARGS[@]}"
  fi
}
run
