#!/usr/bin/env bash
# install-tree.sh BUILD_DIR: cmake --install with DESTDIR and a prefix into a
# temporary folder; everything lands below DESTDIR/PREFIX (and nowhere else),
# the installed fxhost runs from its link, the installed bundle and library
# load in lilv and analyseplugin, and the uninstall removes every file and our
# folders again. The component install keeps its own manifest, so a real
# install's install_manifest.txt in the build tree is left alone.
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/corvandel-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

stage=$work/stage
prefix=/opt/corvandel
root=$stage$prefix
manifest=$build/install_manifest_Unspecified.txt
rm -f "$manifest"
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" --component Unspecified >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "cmake --install"; }

echo "installed tree:"
(cd "$stage" && find . -mindepth 1 | sort) | tee "$work/tree"
outside=$(grep -v "^\./opt\(/corvandel\(/.*\)\?\)\?$" "$work/tree")
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
for file in bin/fxhost "$libdir/corvandelworks/fxhost" "$libdir/corvandelworks/CommonCorvandelworks.so" \
            lib/ladspa/corvandelworks.so lib/lv2/corvandelworks.lv2/corvandelworks.so \
            lib/lv2/corvandelworks.lv2/manifest.ttl lib/lv2/corvandelworks.lv2/project.ttl \
            lib/lv2/corvandelworks.lv2/presets.ttl share/doc/CommonCorvandelworks/LICENSE; do
    [ -e "$root/$file" ] || fail "no $prefix/$file"
done
[ "$(ls "$root"/lib/lv2/corvandelworks.lv2/*.ttl | wc -l)" -eq \
  "$(ls "$build"/lv2/corvandelworks.lv2/*.ttl | wc -l)" ] || fail "the bundle's descriptions are not all there"
[ -L "$root/bin/fxhost" ] && case $(readlink "$root/bin/fxhost") in /*) false ;; esac ||
    fail "bin/fxhost is not a relative link"
grep -v "^$prefix/" "$manifest" && fail "the manifest names files outside the prefix"
grep -qx "$prefix/bin/fxhost" "$manifest" || fail "the manifest does not name the fxhost link"

# The staged copies work where they are.
"$root/bin/fxhost" list >"$work/fxhost.txt" 2>&1 && grep -q Echo "$work/fxhost.txt" ||
    { cat "$work/fxhost.txt"; fail "the installed fxhost does not find its module"; }
plugins=$(LV2_PATH=$root/lib/lv2 lv2ls | grep -c '^http://corvandelworks.invalid/lv2/')
labels=$(analyseplugin -l "$root/lib/ladspa/corvandelworks.so" | grep -c .)
echo "installed: fxhost runs, lv2ls lists $plugins plug-ins, analyseplugin $labels"
[ "$plugins" -eq 16 ] && [ "$labels" -eq 16 ] || fail "the installed bundle or library is incomplete"

DESTDIR=$stage cmake -DMANIFEST="$manifest" -P "$source_dir/cmake/Uninstall.cmake" >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "uninstall"; }
left=$(cd "$stage" && find . -mindepth 1 ! -type d | sort)
folders=$(cd "$stage" && find . -mindepth 1 -type d -iname '*corvandelworks*')
echo "after the uninstall: $(cd "$stage" && find . -mindepth 1 | wc -l) folders left, no files: ${left:-none}"
[ -z "$left" ] && [ -z "$folders" ] || fail "the uninstall left $left $folders"
[ ! -e "$manifest" ] || fail "the uninstall kept its manifest"

[ $failures -eq 0 ] && echo "install: passed" || echo "install: $failures failures"
[ $failures -eq 0 ]
