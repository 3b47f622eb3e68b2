#!/usr/bin/env bash
# Checks the sources' layout (scripts/check-format.sh), then builds the native
# and win32 presets and runs all their tests. The win32 tests run under Wine
# with one Xvfb and one wine server for the whole run.
# Then scripts/test-hardening.sh runs the sanitizer presets and the fuzzers.
# Exits non-zero if the layout check, a build or a test failed.
set -uo pipefail

usage() {
    cat <<'HELP'
usage: scripts/test.sh [native|win32|hardening]...   (default: all three)
Runs what CI runs, after scripts/setup.sh has installed the packages. First,
whatever the parts, scripts/check-format.sh checks the sources' layout against
.clang-format; then the parts:
  native     configures and builds the native preset (x86-64 Linux: the module
             .so, the LV2 bundle, the LADSPA library, fxhost) and runs its ctest
             tests (unit, module, tool, format, validator and exports tests)
  win32      cross-builds the win32 preset (the PE32 module, fxhost.exe) and runs
             its ctest tests under Wine, with one Xvfb and one wine server
  hardening  scripts/test-hardening.sh: the native-asan, native-tsan and
             native-fuzz presets (one of them: scripts/test-hardening.sh asan,
             tsan or fuzz)
Prints a summary line per part and exits non-zero if the layout check, a build
or a test failed.
One part:           scripts/test.sh win32
One test, natively: cmake --preset native && cmake --build --preset native &&
                    ctest --preset native -R tool_tests
                    build/native/tool_tests --gtest_filter='FxhostChain*'
One test, win32:    ctest --preset win32 -R tool_tests   (through scripts/wine-run.sh)
HELP
}

parts=()
for arg in "$@"; do
    case "$arg" in
        -h|--help) usage; exit 0 ;;
        native|win32|hardening) parts+=("$arg") ;;
        *) echo "test.sh: unknown part '$arg'" >&2; usage >&2; exit 2 ;;
    esac
done
[ ${#parts[@]} -gt 0 ] || parts=(native win32 hardening)
wanted() {
    local p
    for p in "${parts[@]}"; do [ "$p" = "$1" ] && return 0; done
    return 1
}

cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

bash scripts/setup.sh || exit 1

declare -A result

# The cheap check first, whichever parts run.
echo "=== format: scripts/check-format.sh"
if bash scripts/check-format.sh; then
    result[format]="passed"
else
    result[format]="FAILED (files differ from .clang-format)"
fi

build() {
    cmake --preset "$1" && cmake --build --preset "$1" -j"$jobs"
}

xvfb_pid=
cleanup() {
    if [ -n "${CORVANDEL_WINEPREFIX:-}" ] && [ -d "$CORVANDEL_WINEPREFIX" ]; then
        WINEPREFIX=$CORVANDEL_WINEPREFIX wineserver -k 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

start_win32_env() {
    local fd_file
    fd_file=$(mktemp)
    # -displayfd picks a free display number and reports it.
    Xvfb -displayfd 8 -nolisten tcp -noreset -screen 0 1280x1024x24 8>"$fd_file" \
        </dev/null >/dev/null 2>&1 &
    xvfb_pid=$!
    local num=
    for _ in $(seq 100); do
        num=$(head -n1 "$fd_file" 2>/dev/null || true)
        [ -n "$num" ] && break
        sleep 0.1
    done
    rm -f "$fd_file"
    [ -n "$num" ] || { echo "test.sh: Xvfb did not start" >&2; return 1; }
    export DISPLAY=:$num
    export CORVANDEL_WINEPREFIX=$root/build/win32/.wine
    export CORVANDEL_WINE_LINGER=forever
    # A server left by an earlier run would keep its old display and linger.
    if [ -d "$CORVANDEL_WINEPREFIX" ]; then
        WINEPREFIX=$CORVANDEL_WINEPREFIX wineserver -k 2>/dev/null || true
    fi
    bash scripts/wine-run.sh --prepare
}

for preset in native win32; do
    wanted "$preset" || continue
    echo "=== $preset: configure and build"
    if ! build "$preset"; then
        result[$preset]="FAILED (build)"
        continue
    fi
    if [ "$preset" = win32 ] && ! start_win32_env; then
        result[$preset]="FAILED (wine/Xvfb setup)"
        continue
    fi
    echo "=== $preset: tests"
    if ctest --preset "$preset"; then
        result[$preset]="passed"
    else
        result[$preset]="FAILED (tests)"
    fi
done

# Sanitizers, the thread stress test and the fuzz targets, after the main runs.
if wanted hardening; then
    echo "=== hardening: native-asan, native-tsan, native-fuzz"
    if bash scripts/test-hardening.sh; then
        result[hardening]="passed"
    else
        result[hardening]="FAILED (see the hardening summary above)"
    fi
fi

status=0
echo "=== summary"
for preset in format "${parts[@]}"; do
    echo "$preset: ${result[$preset]}"
    [ "${result[$preset]}" = passed ] || status=1
done
exit $status
