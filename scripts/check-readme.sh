#!/usr/bin/env bash
# Runs the README's commands as a newcomer would type them, top to bottom in
# one shell, in a scratch folder that looks like a clone with its native build:
#   check-readme.sh SOURCE_DIR NATIVE_BUILD_DIR
# Blocks fenced as ```sh are run; ```shell blocks install something or take
# minutes and are run by hand. Any other fenced block in the README fails the
# check, so that no command goes unchecked by accident.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 SOURCE_DIR NATIVE_BUILD_DIR" >&2; exit 2; }
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
readme=$source_dir/README.md

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for entry in "$source_dir"/* "$source_dir"/.[!.]*; do
    [ -e "$entry" ] || continue
    [ "$(basename "$entry")" = build ] && continue
    ln -s "$entry" "$scratch/$(basename "$entry")"
done
mkdir -p "$scratch/build"
ln -s "$build_dir" "$scratch/build/native"
# What scripts/demo.sh leaves natively, made the quick way.
"$build_dir/fxhost" demo "$scratch/build/demo/native" >/dev/null

script=$scratch/readme-commands.sh
awk -v script="$script" '
    /^[ ]*```/ {
        info = $0; sub(/^[ ]*```/, "", info)
        if (!inside) {
            inside = 1; run = (info == "sh")
            if (info != "sh" && info != "shell") {
                printf "README.md line %d: a code block without sh (run) or shell (by hand)\n", NR > "/dev/stderr"
                bad = 1
            }
        } else {
            inside = 0
        }
        next
    }
    inside && run {
        line = $0; sub(/^[ ]+/, "", line)
        if (line == "" || line ~ /^#/) next
        gsub(/\x27/, "\x27\\\x27\x27", line)
        printf "printf \x27+ %%s\\n\x27 \x27%s\x27\n%s\n", line, $0 > script
        count++
    }
    END { if (bad) exit 1; if (count == 0) { print "no sh commands found" > "/dev/stderr"; exit 1 } }
' "$readme"

commands=$(grep -c '^printf' "$script")
cd "$scratch"
if ! bash -eo pipefail "$script" </dev/null; then
    echo "check-readme: a README command failed (the last one printed above)" >&2
    exit 1
fi
echo "check-readme: $commands README commands ran"
