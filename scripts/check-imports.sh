#!/usr/bin/env bash
# Fails when a Windows binary imports a DLL other than the system ones, e.g. a
# MinGW runtime DLL that would have to ship beside the module.
#   check-imports.sh OBJDUMP FILE...
set -euo pipefail
objdump=$1
shift

allowed='^(kernel32|msvcrt|user32|gdi32|comctl32|comdlg32|advapi32|shell32|ole32|oleaut32|uxtheme|msimg32|winmm|version|shlwapi|ws2_32|dwmapi|imm32|ntdll)\.dll$'

status=0
for f in "$@"; do
    dlls=$("$objdump" -p "$f" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' | tr -d '\r')
    if [ -z "$dlls" ]; then
        echo "$f: no import table found" >&2
        status=1
        continue
    fi
    while read -r dll; do
        if echo "$dll" | tr '[:upper:]' '[:lower:]' | grep -Eq "$allowed"; then
            echo "$f: imports $dll"
        else
            echo "$f: imports non-system DLL $dll" >&2
            status=1
        fi
    done <<<"$dlls"
done
exit $status
