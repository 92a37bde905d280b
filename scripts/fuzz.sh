#!/usr/bin/env bash
# Fuzzes every libFuzzer target of an already built sanitizer tree (each tovren_fuzz_* executable
# under its tests/fuzz), one after the other, sharing TOVREN_FUZZ_SECONDS among them. It builds
# nothing: scripts/test.sh builds the tree, then runs this for a minute.
#
#   TOVREN_FUZZ_SECONDS  the whole run's time in seconds, shared equally by the targets, each share
#                        holding the target's seeds and replay too (default 60)
#   TOVREN_FUZZ_JOBS     processes per target, libFuzzer's -fork (default: every core)
#   TOVREN_FUZZ_TREE     the built tree (default build/ci-sanitize)
#   TOVREN_FUZZ_FLAGS    more libFuzzer flags, after this script's (e.g. -ignore_crashes=1)
# Arguments, when given, name the targets to run (e.g. "files web"); by default all of them.
#
# Per target <name>: tests/fuzz/seeds/<name>.sh <folder>, when there is one, writes seeds made at
# run time, tests/fuzz/dicts/<name>.dict, when there is one, is libFuzzer's dictionary, and
# tests/fuzz/flags/<name>.flags, when there is one, holds libFuzzer flags of the target's own (lines
# starting with # are comments). Every
# committed input (tests/fuzz/corpus/<name>/) and seed is run once first, without fuzzing: the fork
# mode's first merge would drop an input that still crashes without a word. Then libFuzzer fuzzes,
# new inputs going to a scratch folder so the committed corpus stays as it is. Each target runs with
# a scratch support folder and its web API on 127.0.0.1. Every crash, sanitizer report, leak, hang
# (-timeout) and allocation past the limits is a finding, kept in the tree as <name>-crash-*,
# -leak-*, -timeout-* or -oom-*. Prints per target the runs, the coverage (cov: code edges, ft:
# features) and the findings with their reproducers; exits non-zero on any finding.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

total="${TOVREN_FUZZ_SECONDS:-60}"
jobs="${TOVREN_FUZZ_JOBS:-$(nproc)}"
tree="$(cd "${TOVREN_FUZZ_TREE:-$root/build/ci-sanitize}" && pwd)"
read -r -a extra_flags <<< "${TOVREN_FUZZ_FLAGS:-}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

targets=()
if (( $# > 0 )); then
    for name in "$@"; do
        targets+=("$tree/tests/fuzz/tovren_fuzz_$name")
    done
else
    for target in "$tree"/tests/fuzz/tovren_fuzz_*; do
        [ -f "$target" ] && [ -x "$target" ] && targets+=("$target")
    done
fi
if (( ${#targets[@]} == 0 )); then
    echo "fuzz: no tovren_fuzz_* target in $tree/tests/fuzz (built with -DTOVREN_BUILD_FUZZERS=ON?)"
    exit 1
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# One limit for every run: a hang is an input that takes 10 s; an allocation past 1 GiB at once, or a
# process past 4 GiB, is unbounded (inputs are at most 1 MiB).
limits=(-timeout=10 -rss_limit_mb=4096 -malloc_limit_mb=1024)

# The artifacts of a finding, by the names libFuzzer gives them.
findings_of() { find "$tree" -maxdepth 1 -type f \( -name "$1-crash-*" -o -name "$1-leak-*" -o -name "$1-timeout-*" -o -name "$1-oom-*" \) | sort; }

# Each target's slot: an equal part of the whole time, its seeds and replay included.
slot=$((total / ${#targets[@]}))
(( slot >= 1 )) || slot=1
failed=0
summary=()

for target in "${targets[@]}"; do
    name="$(basename "$target")"
    name="${name#tovren_fuzz_}"
    work="$scratch/$name"
    mkdir -p "$work/new" "$work/seeds" "$work/support"
    corpora=("$work/new")
    [ -d "$root/tests/fuzz/corpus/$name" ] && corpora+=("$root/tests/fuzz/corpus/$name")
    corpora+=("$work/seeds")

    started=$SECONDS
    echo "-- $name: ${slot} s on $jobs processes"
    if [ ! -x "$target" ]; then
        echo "   no such target: $target"
        failed=1
        continue
    fi

    before="$(findings_of "$name")"
    log="$work/log"
    rc=0
    export QUORVEL_SUPPORT_DIR="$work/support"

    seeder="$root/tests/fuzz/seeds/$name.sh"
    if [ -x "$seeder" ] && ! TOVREN_FUZZ_TARGET="$target" "$seeder" "$work/seeds" > "$log" 2>&1; then
        echo "   the seed script failed:"
        cat "$log"
        failed=1
        continue
    fi

    dictionary=()
    [ -f "$root/tests/fuzz/dicts/$name.dict" ] && dictionary=(-dict="$root/tests/fuzz/dicts/$name.dict")
    own_flags=()
    if [ -f "$root/tests/fuzz/flags/$name.flags" ]; then
        read -r -a own_flags <<< "$(grep -v '^#' "$root/tests/fuzz/flags/$name.flags" | tr '\n' ' ')"
    fi

    "$target" -runs=0 "${limits[@]}" "${own_flags[@]}" -artifact_prefix="$tree/$name-" "${extra_flags[@]}" "${corpora[@]:1}" \
        > "$log" 2>&1 || rc=$?
    share=$((slot - (SECONDS - started)))
    (( share >= 1 )) || share=1
    if (( rc == 0 )); then
        "$target" -fork="$jobs" -max_total_time="$share" "${limits[@]}" "${own_flags[@]}" "${dictionary[@]}" -ignore_crashes=0 \
            -ignore_timeouts=0 -ignore_ooms=0 -artifact_prefix="$tree/$name-" "${extra_flags[@]}" "${corpora[@]}" \
            > "$log" 2>&1 || rc=$?
    fi

    # The fork mode's progress lines: "#<runs>: cov: <n> ft: <n> corp: <n> ... oom/timeout/crash: a/b/c".
    status="$(grep -E '^#[0-9]+: cov: ' "$log" | tail -n 1 || true)"
    runs="$(sed -nE 's/^#([0-9]+): .*/\1/p' <<< "$status")"
    cov="$(sed -nE 's/.* cov: ([0-9]+) .*/\1/p' <<< "$status")"
    ft="$(sed -nE 's/.* ft: ([0-9]+) .*/\1/p' <<< "$status")"
    counts="$(sed -nE 's|.* oom/timeout/crash: ([0-9]+/[0-9]+/[0-9]+) .*|\1|p' <<< "$status")"
    new_findings="$(comm -13 <(echo "$before") <(findings_of "$name") | sed '/^$/d')"
    line="$name: runs ${runs:-0}, cov ${cov:-?}, ft ${ft:-?}, oom/timeout/crash ${counts:-?}, libFuzzer exit $rc, $((SECONDS - started)) s"
    echo "   $line"
    summary+=("$line")

    if (( rc != 0 )) || [ -n "$new_findings" ]; then
        failed=1
        # The report of the input that stopped the run (the fork mode prints its process's log).
        grep -vE '^(#[0-9]+|INFO: )' "$log" | tail -n 60 || true
        echo "   findings of $name (reproduce with: $target <file>):"
        if [ -n "$new_findings" ]; then
            sed 's/^/     /' <<< "$new_findings"
        else
            echo "     (no artifact written; the log above says why)"
        fi
    fi
done

echo "== libFuzzer summary"
printf '   %s\n' "${summary[@]}"
if (( failed )); then
    echo "fuzz: findings above"
    exit 1
fi
