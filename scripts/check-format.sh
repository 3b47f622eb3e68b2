#!/usr/bin/env bash
# Checks every tracked C and C++ source against .clang-format and names the
# files whose layout differs; exits 1 when there is one, 0 when none.
#   check-format.sh          check (clang-format --dry-run --Werror)
#   check-format.sh --fix    rewrite the same files in place
# One file's differences: clang-format --dry-run FILE
set -euo pipefail

usage() { echo "usage: scripts/check-format.sh [--fix]" >&2; }
fix=0
case "${1:-}" in
    "") ;;
    --fix) fix=1 ;;
    -h|--help) usage; exit 0 ;;
    *) usage; exit 2 ;;
esac
[ $# -le 1 ] || { usage; exit 2; }

cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null; then
    echo "check-format.sh: $clang_format is missing (scripts/setup.sh installs it)" >&2
    exit 2
fi
# Another major version lays some lines out differently from the one the tree
# is formatted with.
major=$("$clang_format" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
if [ "$major" != 14 ]; then
    echo "check-format.sh: $clang_format is version ${major:-unknown}, the tree is formatted with 14" >&2
fi

# Left out: the public header. Its tables carry byte offsets and comments that
# continue over several lines in hand-set columns, which the formatter would
# realign on their first line only.
mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h' ':!:include/CommonCorvandelworks.h')
[ ${#files[@]} -gt 0 ] || { echo "check-format.sh: no sources found" >&2; exit 2; }

if [ "$fix" = 1 ]; then
    printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$(nproc)" "$clang_format" -i --style=file
    exit 0
fi

off=$(printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$(nproc)" sh -c \
    '"$0" --dry-run --Werror --style=file "$1" >/dev/null 2>&1 || printf "%s\n" "$1"' \
    "$clang_format" | sort)
if [ -n "$off" ]; then
    count=$(printf '%s\n' "$off" | wc -l)
    echo "check-format.sh: $count of ${#files[@]} files differ from .clang-format:"
    printf '%s\n' "$off" | sed 's/^/  /'
    echo "check-format.sh: clang-format --dry-run FILE shows where; scripts/check-format.sh --fix rewrites them"
    exit 1
fi
echo "check-format.sh: ${#files[@]} files match .clang-format"
