#!/usr/bin/env bash
# Writes the demo and a table of render/process runs with one build's fxhost
# and prints a checksum per file, so that two builds (before and after a
# change, native and under Wine) can be compared byte for byte:
#   output-table.sh FXHOST OUTDIR        (FXHOST may be fxhost.exe: run under Wine)
#   diff <(output-table.sh a/fxhost A) <(output-table.sh b/fxhost B)
set -euo pipefail
if [ $# -ne 2 ] || [ "${1:-}" = --help ]; then
    echo "usage: $0 FXHOST OUTDIR" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
fx=$1
out=$2
mkdir -p "$out"
run() {
    case "$fx" in
        *.exe) bash "$here/wine-run.sh" "$fx" "$@" ;;
        *) "$fx" "$@" ;;
    esac
}
run demo "$out/demo" >/dev/null
run render Echo "$out/in-stereo.wav" --signal pluck --seconds 1 >/dev/null
run render Echo "$out/in-mono.wav" --signal pluck --seconds 1 --channels 1 >/dev/null
run render Echo "$out/in-96k.wav" --signal noise --seconds 0.5 --rate 96000 >/dev/null
n=0
while IFS='|' read -r effect input opts; do
    n=$((n + 1))
    # shellcheck disable=SC2086
    run process "$effect" "$out/$input" "$out/p$n.wav" $opts >/dev/null
done <<'TABLE'
Leveler|in-stereo.wav|--tail
Leveler|in-mono.wav|--block 7 --separate
Leveler Multi|in-stereo.wav|
Leveler Multi|in-mono.wav|--tail --block 16
Reverb|in-stereo.wav|--tail --block 333
Reverb|in-mono.wav|--separate
Reverb|in-96k.wav|--tail
AutoPanner|in-mono.wav|--tail
AutoPanner|in-stereo.wav|--block 1 --set type=0.5
AutoPanner|in-96k.wav|--separate
Chorus|in-stereo.wav|--tail --separate
Chorus|in-mono.wav|--block 4097
Chorus|in-96k.wav|
Echo|in-stereo.wav|--tail
Echo|in-mono.wav|--tail --block 17
Echo|in-96k.wav|--separate --format s24
StereoExpander|in-stereo.wav|--tail
StereoExpander|in-mono.wav|--block 16 --separate
StereoExpander|in-96k.wav|--format s16
TABLE
for effect in Reverb Chorus StereoExpander; do
    run render "$effect" "$out/r-$effect.wav" --signal sweep --seconds 0.5 --tail >/dev/null
done
(cd "$out" && find . -name '*.wav' | sort | xargs sha256sum)
