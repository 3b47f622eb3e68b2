#!/usr/bin/env bash
# The module's main job: builds both presets, runs `fxhost demo` natively and
# with the DLL under Wine, compares the two runs' WAV files sample by sample,
# draws the pictures of gain, panning and width, and names every file written.
#   demo.sh [--verbose]   (--verbose: the build's output here too, not only in the log;
#                          DEMO_JOBS=N builds with N jobs, default one per core)
set -euo pipefail
cd "$(dirname "$0")/.."

verbose=0
case "${1:-}" in
    --verbose) verbose=1 ;;
    --help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    "") ;;
    *) echo "usage: $0 [--verbose]" >&2; exit 2 ;;
esac

out=build/demo
mkdir -p build
log=build/demo.log
: >"$log"

# One line per step; the step's own output goes to the log (and here with --verbose).
step() {
    local what=$1
    shift
    printf '%-46s ' "$what"
    local start=$SECONDS status=0
    if [ "$verbose" = 1 ]; then
        echo
        "$@" 2>&1 | tee -a "$log" || status=$?
    else
        "$@" >>"$log" 2>&1 || status=$?
    fi
    if [ "$status" -ne 0 ]; then
        echo "FAILED after $((SECONDS - start)) s: see $log (last lines below)"
        tail -n 20 "$log" >&2
        exit "$status"
    fi
    echo "ok ($((SECONDS - start)) s)"
}

echo "demo: the output of every step goes to $log"
step "packages (scripts/setup.sh)" bash scripts/setup.sh
for preset in native win32; do
    step "configure $preset" cmake --preset "$preset"
    step "build $preset" cmake --build --preset "$preset" -j"${DEMO_JOBS:-$(nproc)}"
done

rm -rf "$out"
mkdir -p "$out"
step "native demo into $out/native" \
    bash -c "build/native/fxhost demo '$out/native' >'$out/native.txt'"
# The wine server may stop right after this one run.
step "win32 demo into $out/win32 (under Wine)" \
    bash -c "CORVANDEL_WINE_LINGER=\${CORVANDEL_WINE_LINGER:-0} bash scripts/wine-run.sh \
             build/win32/fxhost.exe demo '$out/win32' | tr -d '\r' >'$out/win32.txt'"
step "level, pan and width pictures" \
    python3 scripts/draw-demo-pictures.py build/native/fxhost "$out/native"

echo
echo "=== native ($out/native.txt)"
cat "$out/native.txt"
echo
echo "=== win32 under Wine ($out/win32.txt)"
cat "$out/win32.txt"

echo
echo "=== native against win32, sample by sample"
# Both builds compute in 32-bit floats with SSE2; only the maths libraries
# differ, by rounding. Anything above -120 dBFS is a real difference.
limit=-120
largest=-inf
largest_file=
count=0
for native in "$out"/native/*.wav; do
    name=$(basename "$native")
    win32="$out/win32/$name"
    if [ ! -f "$win32" ]; then
        echo "$name: missing from the win32 run" >&2
        exit 1
    fi
    result=$(build/native/fxhost compare "$native" "$win32")
    printf '%-22s %s\n' "$name" "$result"
    count=$((count + 1))
    db=$(sed -n 's/^largest difference \([^ ]*\) dB.*/\1/p' <<<"$result")
    [ -n "$db" ] || continue
    if [ "$largest" = -inf ] || awk -v a="$db" -v b="$largest" 'BEGIN { exit !(a > b) }'; then
        largest=$db
        largest_file=$name
    fi
done

echo
echo "files written:"
for dir in "$out/native" "$out/win32"; do
    (cd "$dir" && find . -maxdepth 1 -type f | sed 's|^\./||' | sort) | while read -r f; do
        case "$f" in
            dry-*.wav) what="the dry input" ;;
            *-editor.png) what="screenshot of the effect's editor" ;;
            *-level.png) what="level over time per channel, dry and wet" ;;
            *-pan.png) what="pan position over time" ;;
            *-width.png) what="mid/side picture and L/R correlation" ;;
            *.png) what="spectrogram, dry top, wet bottom" ;;
            *.wav) what="the effect's output, defaults and tail" ;;
            *) what= ;;
        esac
        printf '  %-44s %s\n' "$dir/$f" "$what"
    done
done
printf '  %-44s %s\n' "$out/native.txt" "the native demo's table" "$out/win32.txt" "the win32 demo's table" \
    "$log" "every step's output"

echo
if [ "$largest" = -inf ]; then
    echo "result: native and win32 outputs are identical over $count files"
else
    echo "result: largest difference over $count files $largest dBFS ($largest_file)"
    if awk -v a="$largest" -v b="$limit" 'BEGIN { exit !(a > b) }'; then
        echo "demo: native and win32 differ by more than $limit dB" >&2
        exit 1
    fi
fi
