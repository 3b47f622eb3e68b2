#!/usr/bin/env bash
# The attacks on the module after the main native and win32 runs:
#   native-asan  every test (fxhost validate all, fuzz replays, the leak cycles
#                included) under AddressSanitizer, LeakSanitizer and UBSan
#   native-tsan  the three-thread stress test, the LV2/LADSPA hostile-host
#                test, fxhost's batch on several threads and the fuzz replays
#                under ThreadSanitizer
#   native-fuzz  each libFuzzer target for FUZZ_RUNS executions (default 20000)
#                from the committed corpus; a crash is saved under
#                build/native-fuzz/artifacts/ and fails the run
# Prints one line per step and exits non-zero if any step failed.
#   test-hardening.sh [asan|tsan|fuzz]...   (default: all three)
# HARDENING_BUILD_ROOT puts the three build folders elsewhere (default: build).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
runs=${FUZZ_RUNS:-20000}
builds=${HARDENING_BUILD_ROOT:-build}
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(asan tsan fuzz)

declare -A result
elapsed() { echo "$(($(date +%s) - $1)) s"; }

run_asan() {
    local dir=$builds/native-asan
    cmake --preset native-asan -B "$dir" &&
        cmake --build "$dir" -j"$jobs" &&
        ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs"
}

run_tsan() {
    local dir=$builds/native-tsan targets
    cmake --preset native-tsan -B "$dir" || return 1
    targets=$(ls fuzz/*Fuzzer.cpp | sed 's|fuzz/\(.*\)Fuzzer.cpp|fuzz_replay_\L\1|')
    # shellcheck disable=SC2086
    cmake --build "$dir" -j"$jobs" --target stress_tests format_hostile_tests tool_tests $targets &&
        ctest --test-dir "$dir" --output-on-failure --no-tests=error \
            -R '^(stress_tests|format_hostile_tests|tool_tests_threads|fuzz_replay_)'
}

run_fuzz() {
    local dir=$builds/native-fuzz status=0 name target scratch log
    cmake --preset native-fuzz -B "$dir" || return 1
    local targets
    targets=$(ls fuzz/*Fuzzer.cpp | sed 's|fuzz/\(.*\)Fuzzer.cpp|\L\1|')
    # shellcheck disable=SC2046
    cmake --build "$dir" -j"$jobs" --target $(for t in $targets; do echo "fuzz_$t"; done) ||
        return 1
    mkdir -p "$dir/artifacts"
    for name in $targets; do
        target=$dir/fuzz_$name
        # New inputs go to a scratch corpus; the committed one is only read.
        scratch=$(mktemp -d)
        log=$dir/artifacts/$name.log
        echo "--- fuzz_$name: $runs executions"
        if ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
            "$target" -runs="$runs" -seed=1 -max_len=4096 -timeout=30 -rss_limit_mb=4096 \
            -artifact_prefix="$dir/artifacts/$name-" "$scratch" "fuzz/corpus/$name" >"$log" 2>&1; then
            grep -E '^(#[0-9]+[[:space:]]+DONE|Done)' "$log" | tail -n1
        else
            echo "fuzz_$name FAILED; the last lines of $log:" >&2
            tail -n 40 "$log" >&2
            echo "Copy the crash input from $dir/artifacts/ into fuzz/regressions/$name/ once it is mended." >&2
            status=1
        fi
        rm -rf "$scratch"
    done
    return $status
}

for step in "${steps[@]}"; do
    start=$(date +%s)
    echo "=== native-$step"
    if "run_$step"; then
        result[$step]="passed ($(elapsed "$start"))"
    else
        result[$step]="FAILED ($(elapsed "$start"))"
    fi
done

status=0
echo "=== hardening summary"
for step in "${steps[@]}"; do
    echo "native-$step: ${result[$step]}"
    [[ ${result[$step]} == passed* ]] || status=1
done
exit $status
