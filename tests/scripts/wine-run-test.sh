#!/usr/bin/env bash
# wine-run.sh must fail a program that crashed or hung, with a message that
# says so, and must not wait on a crash dialog.
#   wine-run-test.sh PROBE.exe crash|hang
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
probe=$1
case=$2
err=$(mktemp)
trap 'rm -f "$err"' EXIT

if [ "$case" = hang ]; then
    CORVANDEL_WINE_TIMEOUT=3 bash "$here/../../scripts/wine-run.sh" "$probe" hang >/dev/null 2>"$err"
    status=$?
    expected='did not end within 3 s'
else
    # A crash dialog would hold the program until this limit.
    CORVANDEL_WINE_TIMEOUT=120 bash "$here/../../scripts/wine-run.sh" "$probe" crash >/dev/null 2>"$err"
    status=$?
    expected='crashed \(wine: Unhandled page fault'
fi
if [ "$status" = 0 ]; then
    echo "FAIL: the $case probe passed as a success" >&2
    exit 1
fi
if ! grep -Eq "wine-run.sh: .*$expected" "$err"; then
    echo "FAIL: no message for the $case probe (exit status $status); its standard error:" >&2
    cat "$err" >&2
    exit 1
fi
echo "the $case probe failed with exit status $status and said so"
