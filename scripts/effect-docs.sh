#!/usr/bin/env bash
# Writes docs/effects.md from the effect texts table (tools/texts/) through
# `fxhost help EFFECT`, or checks that the committed file is what it writes:
#   effect-docs.sh FXHOST > docs/effects.md
#   effect-docs.sh --check FXHOST docs/effects.md   (exit 1 when it differs)
set -euo pipefail
usage() { echo "usage: $0 FXHOST | --check FXHOST FILE"; }
[ $# -ge 1 ] || { usage >&2; exit 2; }
[ "$1" = --help ] && { usage; exit 0; }

write() {
    local fx=$1
    cat <<'HEAD'
# The effects

What each effect does, its signal flow and its parameters, as `fxhost help
EFFECT` prints them from the project's texts table (tools/texts/EffectTexts.cpp,
which the LV2 descriptions use too). Regenerate this file with
`bash scripts/effect-docs.sh build/native/fxhost > docs/effects.md`.
HEAD
    "$fx" list | tail -n +3 | cut -c8-25 | sed 's/ *$//' | while read -r effect; do
        printf '\n## %s\n\n```\n' "$effect"
        "$fx" help "$effect"
        printf '```\n'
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
