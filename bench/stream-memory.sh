#!/usr/bin/env bash
# Peak memory of fxhost processing a long stream: a stereo 48 kHz signal of
# SECONDS (default 7200, two hours) made on the fly by sox, piped through
# `fxhost process - - EFFECT` and counted at the other end; nothing is stored.
# Prints the frames, the bytes that came out and fxhost's max RSS.
#   bench/stream-memory.sh [FXHOST] [SECONDS] [EFFECT]
set -euo pipefail
if [ "${1:-}" = --help ]; then
    sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi
here=$(cd "$(dirname "$0")/.." && pwd)
fx=${1:-$here/build/native/fxhost}
seconds=${2:-7200}
effect=${3:-Echo}
for tool in sox /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$0: needs $tool" >&2; exit 1; }
done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
start=$(date +%s)
bytes=$(sox -n -r 48000 -c 2 -b 16 -t wav - synth "$seconds" pinknoise vol 0.3 2>/dev/null |
        /usr/bin/time -f '%M' -o "$log" "$fx" process - - "$effect" --quiet | wc -c)
end=$(date +%s)
rss=$(tail -1 "$log")
echo "fxhost process - - $effect: ${seconds} s of stereo 48 kHz s16 ($((seconds * 48000)) frames)"
echo "  bytes out: $bytes, wall time: $((end - start)) s"
echo "  max RSS: ${rss} KiB ($((rss / 1024)) MiB)"
