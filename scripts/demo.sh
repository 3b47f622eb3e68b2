#!/usr/bin/env bash
# The module's main job: builds both presets, runs `fxhost demo` natively and
# with the DLL under Wine, compares the two runs' WAV files sample by sample
# and prints both demo tables with the largest difference.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
for preset in native win32; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j"$(nproc)"
done

out=build/demo
rm -rf "$out"
mkdir -p "$out"

echo
echo "=== native: build/native/fxhost demo $out/native"
build/native/fxhost demo "$out/native" | tee "$out/native.txt"

echo
echo "=== win32: build/win32/fxhost.exe demo $out/win32 (under Wine)"
# The wine server may stop right after this one run.
CORVANDEL_WINE_LINGER=${CORVANDEL_WINE_LINGER:-0} \
    bash scripts/wine-run.sh build/win32/fxhost.exe demo "$out/win32" | tr -d '\r' | tee "$out/win32.txt"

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
if [ "$largest" = -inf ]; then
    echo "largest difference over $count files: none, native and win32 outputs are identical"
else
    echo "largest difference over $count files: $largest dBFS ($largest_file)"
    if awk -v a="$largest" -v b="$limit" 'BEGIN { exit !(a > b) }'; then
        echo "demo: native and win32 differ by more than $limit dB" >&2
        exit 1
    fi
fi
echo "files: $out/native/*.wav and *.png (spectrograms, dry top, wet bottom), $out/win32/*.wav"
