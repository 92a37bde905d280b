#!/bin/sh
# Runs a test program that opens windows, so that plain ctest passes or skips on a machine without
# a display instead of crashing.
#   run_with_display.sh <program> [arguments...]        on the display in DISPLAY when there is one,
#                                                       else on a virtual display of its own
#   run_with_display.sh --own <program> [arguments...]  on a virtual display of its own whenever Xvfb
#                                                       is installed (its menus must keep the
#                                                       keyboard focus), else on DISPLAY
# A virtual display comes from scripts/with-virtual-display.sh: tests run in parallel never share
# one, and the exit status is the test's (125 when the X server would not start: a failure).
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

if command -v Xvfb > /dev/null 2>&1 && command -v xauth > /dev/null 2>&1; then
    exec bash "$(dirname "$0")/../scripts/with-virtual-display.sh" "$@"
fi

if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi

echo "skipped: this test opens windows, DISPLAY is unset and Xvfb (with xauth) is not installed to make a display"
exit 77
