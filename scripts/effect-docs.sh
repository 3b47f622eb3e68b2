#!/usr/bin/env bash
# Writes docs/effects.md from the effect texts table (tools/texts/) through
# `fxhost help EFFECT` and `fxhost params EFFECT --json`, or checks that the
# committed file is what it writes:
#   effect-docs.sh FXHOST > docs/effects.md
#   effect-docs.sh --check FXHOST docs/effects.md   (exit 1 when it differs)
set -euo pipefail
usage() { echo "usage: $0 FXHOST | --check FXHOST FILE"; }
[ $# -ge 1 ] || { usage >&2; exit 2; }
[ "$1" = --help ] && { usage; exit 0; }

# What the texts table does not say and a user trips over: measured with
# `fxhost render EFFECT OUT.wav --signal impulse --rate R` at 44100 and 96000 Hz.
notes() {
    case "$1" in
        Reverb) cat <<'NOTE'
- Every time of the Reverb is a count of samples worked out for 44.1 kHz, not
  a time: Size, ER Start and the decay of Time stay the same number of samples
  at any rate, so at 96 kHz the room is about half as large and rings half as
  long (an impulse's first reflection comes after 593 samples at both rates:
  13.4 ms at 44.1 kHz, 6.2 ms at 96 kHz; Time 0.85 falls by 60 dB in 2.29 s at
  44.1 kHz and in 1.05 s at 96 kHz). `--tail` still appends 2.48 s.
- The ids cross the names: id `width` is "Size", id `spread` is "Width", id
  `feed` is "Time". `--set width=80` is refused as ambiguous; write
  `--set id:width=80` (Size) or `--set name:Width=0.5` (Width).
- Only the first input channel feeds the reverb; the right channel is heard
  dry only.
NOTE
            ;;
        AutoPanner) cat <<'NOTE'
- The Waveform's stored range is 0 to 0.5 in the module's table, which stops
  short of the triangle (stored 1): `--set type=triangle` reaches it, a number
  cannot.
- A mono file comes out stereo.
NOTE
            ;;
        StereoExpander) cat <<'NOTE'
- Width 50 % leaves a stereo file as it is, 0 % makes it mono, 100 % widest;
  a mono file is made stereo from a band-passed copy.
- Density is stored with a preset but not heard (not a user parameter).
- The engine refuses rates below 2021 Hz.
NOTE
            ;;
        Leveler) cat <<'NOTE'
- Mix to mono changes the channel count (2 in, 1 out); hosts with fixed port
  lists use the `leveler_downmix` plug-in for it.
NOTE
            ;;
        Echo) cat <<'NOTE'
- "Del. Balance" shows its value as the module's own eight-character text
  (`50.00000`), as the editor does.
- Delays are times: the same milliseconds at every rate.
NOTE
            ;;
        Chorus) cat <<'NOTE'
- Delays are times: the same milliseconds at every rate.
NOTE
            ;;
    esac
}

# One table row per parameter: id, name, range and default in --set's units.
table() {
    "$1" params "$2" --json | python3 -c '
import json, sys
print("| id | name | range | default | user |")
print("| --- | --- | --- | --- | --- |")
for p in json.load(sys.stdin)["parameters"]:
    s, unit = p["set"], p["unit"].strip()
    if p["kindName"] == "switch":
        span, default = "on / off", "on" if s["default"] else "off"
    elif p["kindName"] == "choice":
        span, default = "choice", p["valueText"].strip().lower()
    else:
        span = "%g to %g %s" % (s["minimum"], s["maximum"], unit)
        default = "%g %s" % (s["default"], unit)
    print("| `%s` | %s | %s | %s | %s |" % (p["id"], " ".join(p["name"].split()), span.strip(),
                                           default.strip(), "yes" if p["user"] else "no"))
'
}

write() {
    local fx=$1
    cat <<'HEAD'
# The effects

What each effect does, its signal flow and its parameters, as `fxhost help
EFFECT` prints them from the project's texts table (tools/texts/EffectTexts.cpp,
which the LV2 descriptions use too), with the parameter table of `fxhost params
EFFECT` and the notes of `scripts/effect-docs.sh`. Regenerate this file with
`bash scripts/effect-docs.sh build/native/fxhost > docs/effects.md`; the
`effect_docs` test fails when it is out of date.
HEAD
    "$fx" list | tail -n +3 | cut -c8-25 | sed 's/ *$//' | while read -r effect; do
        printf '\n## %s\n\n```\n' "$effect"
        "$fx" help "$effect"
        printf '```\n\n'
        table "$fx" "$effect"
        local text
        text=$(notes "$effect")
        if [ -n "$text" ]; then
            printf '\nNotes:\n\n%s\n' "$text"
        fi
    done
}

if [ "$1" = --check ]; then
    [ $# -eq 3 ] || { usage >&2; exit 2; }
    if ! diff -u "$3" <(write "$2"); then
        echo "$3 is not what $0 writes: regenerate it" >&2
        exit 1
    fi
    exit 0
fi
[ $# -eq 1 ] || { usage >&2; exit 2; }
write "$1"
