#!/usr/bin/env bash
# Installs what is needed, builds the plug-in in Release (with the benchmarks) and the tests with
# AddressSanitizer and UndefinedBehaviorSanitizer, then runs every test under a virtual display.
# Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "$0")/common.sh"

bash "$TOVREN_ROOT/scripts/install-deps.sh"

release="$TOVREN_ROOT/build/ci-release"
cmake -S "$TOVREN_ROOT" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTOVREN_BUILD_TESTS=OFF -DTOVREN_BUILD_BENCHMARKS=ON "${TOVREN_LOOPBACK_FLAGS[@]}"
cmake --build "$release" --parallel "$TOVREN_JOBS"

tests="$TOVREN_ROOT/build/ci-asan"
cmake -S "$TOVREN_ROOT" -B "$tests" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DTOVREN_SANITIZE=address,undefined -DTOVREN_BUILD_PLUGIN=OFF \
    -DTOVREN_ALLOW_LOOPBACK_HTTP=ON "${TOVREN_LOOPBACK_FLAGS[@]}"
cmake --build "$tests" --parallel "$TOVREN_JOBS"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$tests"
xvfb-run -a -s '-screen 0 1920x1080x24' \
    ctest --output-on-failure --timeout 600 --parallel "$TOVREN_JOBS"
