#!/usr/bin/env bash
# Installs what is needed and builds three trees, each adding checks the others cannot make:
#   build/ci-release   Release (gcc): the plug-in bundles, the headless host and the benchmarks, linked
#                      without link-time optimisation (they are tested here, not shipped or timed), and
#                      every test suite, compiled as the quick loop of docs/building-and-testing.md
#                      compiles them: by the default compiler with its default options (gcc compiles
#                      without precompiled headers), so a source that builds only with them fails here;
#   build/ci-sanitize  clang with AddressSanitizer, UndefinedBehaviorSanitizer and the libFuzzer
#                      instrumentation: every test (CTest) and the fuzz targets, from one compile;
#   build/ci-tsan      ThreadSanitizer (clang): every suite's executable run once, whole.
# Every tree treats a warning in the project's own sources as an error, so both compilers keep them
# clean. The clang trees compile JUCE's headers once per library and suite (precompiled headers),
# which gcc's Debug compile gains little from: ThreadSanitizer is built with clang for that.
# Before building, checks that every link and repository path the README and docs/ name exists, and
# that the display launchers hand their programs' exit statuses on.
# Then runs every benchmark once briefly, every test under a virtual display (the "tools" tests drive
# the Release LV2 and VST3 bundles through the headless host), and runs every fuzz target for a
# minute in all. Exits non-zero on any failure. TOVREN_JOBS sets the build's parallelism.
set -euo pipefail
source "$(dirname "$0")/common.sh"

bash "$TOVREN_ROOT/scripts/install-deps.sh"

# The documents name files of the checkout: a moved or renamed one fails the run here, within seconds.
echo "== Documents: every relative link and repository path exists"
python3 "$TOVREN_ROOT/scripts/check-doc-links.py"

# Runs a program on a virtual display of its own (kept through its clients' comings and goings) and
# exits with the program's status. Programs started side by side never share a display, so a run
# fails only when a program does, or when an X server could not be started (exit 125, saying why).
run_display() { bash "$TOVREN_ROOT/scripts/with-virtual-display.sh" "$@"; }

# Every verdict below rests on the display launchers handing their program's exit status on: the
# suites, CTest and the benchmarks all run through them. They are tried first, on programs whose
# statuses are known, so that a broken launcher fails the run within seconds, before a long build.
echo "== Display launchers: exit statuses handed on"
check_launcher() {   # <expected status> <launcher...> -- <program...>
    local expected="$1" status=0 launcher=()
    shift
    while [ "$1" != -- ]; do launcher+=("$1"); shift; done
    shift
    "${launcher[@]}" "$@" > /dev/null 2>&1 || status=$?
    if (( status != expected )); then
        echo "test.sh: ${launcher[*]} returned $status for a program that exits $expected ($*);" \
             "no verdict it gives could be trusted" >&2
        exit 1
    fi
}
check_launcher_statuses() {   # <launcher...>
    check_launcher 0 "$@" -- true
    check_launcher 1 "$@" -- false
    check_launcher 66 "$@" -- sh -c 'exit 66'
    check_launcher 143 "$@" -- sh -c 'kill -s TERM $$'
    # Reads the display: 4 only when the program saw the virtual screen.
    check_launcher 4 "$@" -- sh -c '[ "$(xdotool getdisplaygeometry)" = "1920 1080" ] && exit 4'
}
check_launcher_statuses run_display
check_launcher_statuses sh "$TOVREN_ROOT/tests/run_with_display.sh" --own
# An X server that does not end when asked (here stopped by the program) holds no run: the program's
# status comes back within the clean-up's bound, not after the 60 s that fail this check.
stop_own_server='pkill -STOP -f "$(dirname "$XAUTHORITY")/server.auth"; exit 3'
check_launcher 3 timeout 60 bash "$TOVREN_ROOT/scripts/with-virtual-display.sh" -- sh -c "$stop_own_server"
check_launcher 3 timeout 60 sh "$TOVREN_ROOT/tests/run_with_display.sh" --own -- sh -c "$stop_own_server"
# The window suites run under CTest with DISPLAY already set (the run's own virtual display, below),
# which takes run_with_display.sh's other branch: checked on a display this check starts.
check_launcher_statuses run_display sh "$TOVREN_ROOT/tests/run_with_display.sh"

release="$TOVREN_ROOT/build/ci-release"
cmake -S "$TOVREN_ROOT" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTOVREN_BUILD_BENCHMARKS=ON -DTOVREN_WARNINGS_AS_ERRORS=ON -DTOVREN_LTO=OFF \
    "${TOVREN_LOOPBACK_FLAGS[@]}"
cmake --build "$release" --parallel "$TOVREN_JOBS"

sanitize="$TOVREN_ROOT/build/ci-sanitize"
CC=clang CXX=clang++ cmake -S "$TOVREN_ROOT" -B "$sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DTOVREN_SANITIZE=address,undefined,fuzzer-no-link -DTOVREN_BUILD_FUZZERS=ON \
    -DTOVREN_BUILD_PLUGIN=OFF -DTOVREN_WARNINGS_AS_ERRORS=ON
cmake --build "$sanitize" --parallel "$TOVREN_JOBS"

threads="$TOVREN_ROOT/build/ci-tsan"
CC=clang CXX=clang++ cmake -S "$TOVREN_ROOT" -B "$threads" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DTOVREN_SANITIZE=thread -DTOVREN_BUILD_PLUGIN=OFF -DTOVREN_WARNINGS_AS_ERRORS=ON
cmake --build "$threads" --parallel "$TOVREN_JOBS"

# Every benchmark once, briefly: they must run to the end; their figures are read by hand, pinned to
# one core (see docs/building-and-testing.md).
echo "== Benchmarks, one short pass each"
for bench in "$release"/bench/*/tovren_bench_*; do
    [ -x "$bench" ] || continue
    echo "-- $(basename "$bench")"
    run_display "$bench" --benchmark_min_time=0.001 > /dev/null
done

# The page-fault tests judge only where glibc's allocator hands out fresh pages (the sanitizers'
# allocators ignore mallopt) and no shadow memory faults beside the program's writes: they run in the
# Release tree as well, which the sanitizer trees' runs leave untested.
echo "== Page faults on the audio thread, in the Release tree"
(cd "$release/tests/processor" && run_display ./tovren_tests_processor --gtest_brief=1 \
    --gtest_filter='QVXPrewrittenAudioMemoryTest.*:*QVXAudioPagesAfterForkTest.*:QVXAudioPagesKeptOutOfForksTest.*:QVXFirstWindowOpeningTest.*')
(cd "$release/tests/platform" && run_display ./tovren_tests_platform --gtest_brief=1 --gtest_filter='QVXUnforkedPagesTest.*')

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

# The suites run side by side, as many at once as there are jobs, each on a virtual display of its
# own; each one's output is printed whole when it ends, and any failure fails the run.
echo "== ThreadSanitizer"
tsan_logs="$(mktemp -d)"
# ThreadSanitizer writes its reports to files of their own (log_path): a test that captures its
# standard error to look for assertions would otherwise take a report with it when the sanitizer
# ends the process. They are printed for a suite that failed (a report ends the run); a passing
# suite's files hold only what its crash tests provoke in their child processes on purpose.
run_tsan_suite() {
    local name
    name="$(basename "$1")"
    local suite="$1" log="$tsan_logs/$name.log" reports="$tsan_logs/$name.tsan" rc=0
    (cd "$(dirname "$suite")" && TSAN_OPTIONS="$TSAN_OPTIONS:log_path=$reports" run_display "$suite" --gtest_brief=1) \
        > "$log" 2>&1 || rc=$?
    echo "-- $name (exit $rc)"
    cat "$log"
    if (( rc != 0 )); then
        cat "$reports".* 2> /dev/null || true
    fi
    return "$rc"
}
tsan_failed=0
running=0
for suite in "$threads"/tests/*/tovren_tests_*; do
    [ -x "$suite" ] || continue
    if (( running >= TOVREN_JOBS )); then
        wait -n || tsan_failed=1
        running=$((running - 1))
    fi
    run_tsan_suite "$suite" &
    running=$((running + 1))
done
while (( running > 0 )); do
    wait -n || tsan_failed=1
    running=$((running - 1))
done
rm -rf "$tsan_logs"
if (( tsan_failed )); then
    echo "ThreadSanitizer: a suite failed (above)"
    exit 1
fi

# Many tests wait on timers and sockets rather than the CPU: run more at once than there are cores.
echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
(cd "$sanitize" && run_display ctest --output-on-failure --timeout 600 --parallel $((TOVREN_JOBS * 2)))

# Every fuzz target of the sanitizer tree under libFuzzer, a minute in all shared among them (see
# scripts/fuzz.sh: committed inputs and run-time seeds, new inputs to a scratch folder, findings kept
# as build/ci-sanitize/<target>-crash-* and the like, their paths printed).
echo "== libFuzzer: every fuzz target, a minute in all"
TOVREN_FUZZ_TREE="$sanitize" TOVREN_FUZZ_SECONDS=60 TOVREN_FUZZ_JOBS="$TOVREN_JOBS" ASAN_OPTIONS="detect_leaks=1" \
    bash "$TOVREN_ROOT/scripts/fuzz.sh"
