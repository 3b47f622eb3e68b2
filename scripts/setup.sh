#!/usr/bin/env bash
# Installs the build and test toolchain on Debian 12. Idempotent: when every
# package is present it only asks dpkg and returns at once.
set -euo pipefail

packages=(
    g++ cmake ninja-build
    g++-mingw-w64-i686 g++-mingw-w64-i686-posix binutils-mingw-w64-i686
    wine wine32:i386 xvfb xauth
    googletest libgtest-dev libbenchmark-dev
    sox python3 imagemagick fonts-dejavu-core ffmpeg ecasound libsndfile1-dev pkg-config
    clang libclang-rt-14-dev clang-format
    ladspa-sdk tap-plugins swh-plugins caps cmt
    lv2-dev lv2-examples lilv-utils jalv jackd2 sordi
    libx11-dev libxres-dev libcairo2-dev xdotool imagemagick x11-utils
    gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad ardour
    calf-plugins mda-lv2 zam-plugins x42-plugins invada-studio-plugins-lv2 dragonfly-reverb-lv2 lsp-plugins-lv2
    liblilv-dev
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "setup.sh: missing ${missing[*]}; run as root to install" >&2
        exit 1
    fi
    # wine32 lives in the i386 archive.
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    echo "setup.sh: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi

if ! command -v i686-w64-mingw32-g++-posix >/dev/null; then
    echo "setup.sh: i686-w64-mingw32-g++-posix is missing after install" >&2
    exit 1
fi
echo "setup.sh: toolchain ready"
