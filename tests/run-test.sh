#!/bin/sh
# Runs one test program with the environment every test expects.
here=$(cd "$(dirname "$0")" && pwd)
export QT_QPA_PLATFORM="${KESTREL_TEST_QPA:-offscreen}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"
export QT_LOGGING_RULES="${QT_LOGGING_RULES:-kestrel.*=true}"
exec "$@"
