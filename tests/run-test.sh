#!/bin/sh
# Runs one test program with the environment every test expects.
here=$(cd "$(dirname "$0")" && pwd)
export QT_QPA_PLATFORM="${KESTREL_TEST_QPA:-offscreen}"
. "$here/test-env.sh"
exec "$@"
