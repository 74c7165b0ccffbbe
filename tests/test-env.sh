# The environment every test program runs in; sourced by run-test.sh and
# e2e-session.sh with $here set to this folder.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
# Programs that load the desktop's libraries (widgets, fonts, X11, D-Bus)
# record whole stacks: their set-up allocations are suppressed by the
# library function that made them, and the libraries have no frame pointers.
# Others keep the fast unwinder, and any leak in them is reported.
case "$(basename "${1:-}")" in
  test_gui_*|test_e2e_*|test_hotkeys_*|test_notify_sounds|kestrel) export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0" ;;
esac
export UBSAN_OPTIONS="print_stacktrace=1"
# Tests never reach the real services: unless a test says otherwise, they
# point at a closed port on loopback.
export KESTREL_SERVICE_URL="${KESTREL_SERVICE_URL:-http://127.0.0.1:9}"
export KESTREL_API_URL="${KESTREL_API_URL:-http://127.0.0.1:9}"
export KESTREL_MAKER_URL="${KESTREL_MAKER_URL:-http://127.0.0.1:9}"
export KESTREL_RELATIONS_URL="${KESTREL_RELATIONS_URL:-http://127.0.0.1:9/anime-relations.txt}"
# Nor the desktop's sound server: tests that play sounds start their own
# (run-pulse-test.sh).
export PULSE_SERVER="${PULSE_SERVER:-unix:/nonexistent/kestrel-no-sound-server}"
export QT_LOGGING_RULES="${QT_LOGGING_RULES:-kestrel.*=true}"
