#!/usr/bin/env bash
# Builds both presets and shows what the module exports, as the linkers made it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
for preset in native win32; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j"$(nproc)"
done

dll=build/win32/CommonCorvandelworks.dll
so=build/native/CommonCorvandelworks.so

echo
echo "=== $dll: export table"
i686-w64-mingw32-objdump -p "$dll" |
    awk '/^There is an export table/ {on=1} on && /^(There is a|PE File Base Relocations|The Function Table)/ && !/export table/ {on=0} on'

echo
echo "=== $so: dynamic symbols it defines"
nm -D --defined-only "$so"
