#!/bin/sh
# Runs a test program with an IRC server of its own: ngircd on a free
# loopback port with a configuration made here. The test finds the server in
# KESTREL_TEST_IRC_HOST and KESTREL_TEST_IRC_PORT.
here=$(cd "$(dirname "$0")" && pwd)
# Listing the tests needs no server.
for a in "$@"; do
  [ "$a" = "--gtest_list_tests" ] && exec "$here/run-test.sh" "$@"
done
dir=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-ircd.XXXXXX") || exit 1
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

write_config() {
  cat >"$dir/ngircd.conf" <<CONF
[Global]
Name = irc.kestrel.test
Info = Kestrel test server
Listen = 127.0.0.1
Ports = $1
MotdPhrase = "Kestrel test server"
[Limits]
MaxNickLength = 30
MaxConnectionsIP = 0
PingTimeout = 600
PongTimeout = 60
[Options]
DNS = no
Ident = no
PAM = no
SyslogFacility = local7
CONF
}

# A port another test took between the choice and the bind makes ngircd stop
# at once; then another port is tried.
ready=""
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  port=$(( 20000 + ($$ * 7 + attempt * 7919 + $(date +%N | sed 's/^0*//;s/^$/0/')) % 40000 ))
  write_config "$port"
  : >"$dir/ngircd.log"
  ngircd -n -f "$dir/ngircd.conf" >>"$dir/ngircd.log" 2>&1 &
  pid=$!
  tries=0
  while [ "$tries" -lt 50 ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" 2>/dev/null
      pid=""
      break
    fi
    if grep -q "Now listening on \[127.0.0.1\]:$port" "$dir/ngircd.log"; then
      ready=1
      break
    fi
    tries=$((tries + 1))
    sleep 0.1
  done
  [ -n "$ready" ] && break
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  pid=""
done
if [ -z "$ready" ]; then
  echo "run-ircd-test: the IRC server did not start" >&2
  cat "$dir/ngircd.log" >&2
  exit 1
fi
export KESTREL_TEST_IRC_HOST=127.0.0.1 KESTREL_TEST_IRC_PORT="$port"
"$here/run-test.sh" "$@"
