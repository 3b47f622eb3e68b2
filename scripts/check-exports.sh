#!/usr/bin/env bash
# Fails unless the module exports exactly the nine Vc functions: no more (a
# helper or a runtime symbol leaking out), no fewer, no export by ordinal only.
#   check-exports.sh pe OBJDUMP MODULE.dll
#   check-exports.sh elf NM MODULE.so
set -euo pipefail
kind=$1
tool=$2
file=$3

expected="VcCanUnloadDll
VcCreateEasyPluginUI
VcGetCreatorOfPlugIn
VcGetNumberOfPlugIns
VcGetPlugInNameFromDll
VcIsAdditionalPlugInDll
VcRegisterAllPlugIn
VcSetApplicationWindow
VcSetCallbacks"

case "$kind" in
pe)
    dump=$("$tool" -p "$file" | tr -d '\r')
    names=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
        sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p')
    # Every entry of the address table must have its name above.
    addresses=$(echo "$dump" | sed -n 's/^[[:space:]]*Export Address Table[[:space:]]*\([0-9a-fA-F]*\)$/\1/p' | head -n1)
    if [ -z "$addresses" ] || [ $((16#$addresses)) -ne 9 ]; then
        echo "$file: export address table holds ${addresses:-no} entries, not 9" >&2
        exit 1
    fi
    ;;
elf)
    # Defined dynamic symbols, whatever their binding.
    names=$("$tool" -D --defined-only "$file" | awk '{print $NF}')
    ;;
*)
    echo "usage: $0 pe|elf TOOL FILE" >&2
    exit 2
    ;;
esac

actual=$(echo "$names" | sed '/^$/d' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
    echo "$file: exports differ from the nine functions" >&2
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    exit 1
fi
echo "$file: exports exactly the nine functions"
