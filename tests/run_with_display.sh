#!/bin/sh
# Runs a test program that opens windows, so that plain ctest passes or skips on a machine without
# a display instead of crashing.
#   run_with_display.sh <program> [arguments...]        on the display in DISPLAY when there is one,
#                                                       else on a virtual display from xvfb-run
#   run_with_display.sh --own <program> [arguments...]  on a virtual display of its own whenever
#                                                       xvfb-run is installed (its menus must keep
#                                                       the keyboard focus), else on DISPLAY
# With no display to use, the test is skipped (exit 77) and says why. Listing the tests
# (--gtest_list_tests) needs no display and runs as it is.
set -eu

own=false
if [ "${1:-}" = --own ]; then
    own=true
    shift
fi

for argument in "$@"; do
    if [ "$argument" = --gtest_list_tests ]; then
        exec "$@"
    fi
done

if [ "$own" = false ] && [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi

if command -v xvfb-run > /dev/null 2>&1; then
    # Each test process starts its search for a free server number elsewhere: tests run in parallel
    # rarely meet, and xvfb-run -a moves on to the next number when another took it first.
    exec xvfb-run -n $((100 + $$ % 800)) -a -s "-screen 0 1920x1080x24" "$@"
fi

if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi

echo "skipped: this test opens windows, DISPLAY is unset and xvfb-run is not installed to make a display"
exit 77
