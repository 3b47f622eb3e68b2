#!/usr/bin/env bash
# Runs a Windows program under Wine with a private prefix and passes its exit
# code through. ctest uses it as the cross-compiling emulator.
#
#   wine-run.sh PROGRAM.exe [ARGS...]
#   wine-run.sh --prepare          set up prefix, wine server and display only
#
# CORVANDEL_WINEPREFIX   prefix to use; default: .wine in the CMake build dir
#                        holding PROGRAM, else ./.wine
# CORVANDEL_WINE_LINGER  seconds the wine server outlives the last program
#                        (default 300; "forever" keeps it until wineserver -k)
# CORVANDEL_WINE_TIMEOUT seconds a program may run before it counts as hung and
#                        is killed (default 1500, below ctest's 1800; 0: none)
# Without DISPLAY a private Xvfb is started; it stops with the wine server.
#
# A program that crashed fails, whatever exit code Wine gives it: with several
# threads, the debugger that ends a crashed process sometimes ends it with 0.
set -euo pipefail

prepare_only=
if [ "${1:-}" = --prepare ]; then
    prepare_only=1
    shift
fi
if [ -z "$prepare_only" ] && [ $# -eq 0 ]; then
    echo "usage: $0 PROGRAM.exe [ARGS...] | --prepare" >&2
    exit 2
fi

build_dir_of() {
    local d
    d=$(cd "$(dirname "$1")" 2>/dev/null && pwd) || return 1
    while [ "$d" != / ]; do
        if [ -f "$d/CMakeCache.txt" ]; then
            echo "$d"
            return 0
        fi
        d=$(dirname "$d")
    done
    return 1
}

if [ -n "${CORVANDEL_WINEPREFIX:-}" ]; then
    prefix=$CORVANDEL_WINEPREFIX
elif [ $# -gt 0 ] && bd=$(build_dir_of "$1"); then
    prefix=$bd/.wine
else
    prefix=$PWD/.wine
fi
prefix=$(realpath -m "$prefix")

export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# Keep Wine from offering to install Mono and Gecko.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

linger=${CORVANDEL_WINE_LINGER:-300}
[ "$linger" = forever ] && linger=

mkdir -p "$(dirname "$prefix")"
# Parallel ctest jobs must not create the prefix or start servers twice.
exec 9>"$prefix.lock"
flock 9

# Daemons get no inherited stdio: ctest waits for its output pipes to close.
daemon() { setsid "$@" </dev/null >/dev/null 2>&1 9>&- & }

# A zombie still passes kill -0, so look at the state and the socket too.
xvfb_alive() {
    [ -n "$2" ] && [ -S "/tmp/.X11-unix/X$1" ] && [ -r "/proc/$2/status" ] &&
        ! grep -q '^State:[[:space:]]*Z' "/proc/$2/status"
}

started_xvfb=
if [ -z "${DISPLAY:-}" ]; then
    xvfb_pid= xvfb_num=
    if [ -f "$prefix.display" ]; then
        read -r xvfb_num xvfb_pid <"$prefix.display" || true
    fi
    if ! xvfb_alive "$xvfb_num" "$xvfb_pid"; then
        rm -f "$prefix.display.new"
        # -displayfd picks a free display number and reports it.
        setsid Xvfb -displayfd 8 -nolisten tcp -noreset -screen 0 1280x1024x24 \
            8>"$prefix.display.new" </dev/null >/dev/null 2>&1 9>&- &
        xvfb_pid=$!
        for _ in $(seq 100); do
            xvfb_num=$(head -n1 "$prefix.display.new" 2>/dev/null || true)
            [ -n "$xvfb_num" ] && break
            sleep 0.1
        done
        if [ -z "$xvfb_num" ]; then
            echo "wine-run.sh: Xvfb did not start" >&2
            exit 1
        fi
        echo "$xvfb_num $xvfb_pid" >"$prefix.display"
        started_xvfb=1
    fi
    export DISPLAY=:$xvfb_num
fi

# Start the server first so the prefix creation below already uses it.
# Exits with 2 when a server already runs for this prefix; that is fine.
mkdir -p "$prefix"
fresh_server=1
wineserver -p"$linger" </dev/null >/dev/null 2>&1 9>&- || fresh_server=

# The first program of a new server starts Wine's services and desktop, which
# keep the program's stdout open for the server's lifetime; ctest would hang
# on it. So that first program is always one of ours, without stdio.
# The marker holds the version of the settings below; an older prefix gets them anew.
settings_version=2
if [ "$(cat "$prefix/.corvandel-ready" 2>/dev/null)" != "$settings_version" ]; then
    wineboot -i >"$prefix.log" 2>&1 </dev/null 9>&-
    # A crash must print a backtrace and exit, not wait on a dialog.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        >>"$prefix.log" 2>&1 </dev/null 9>&-
    # Xvfb runs no window manager; unmanaged windows spare a 2 s wait on every hide.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
        >>"$prefix.log" 2>&1 </dev/null 9>&-
    echo "$settings_version" >"$prefix/.corvandel-ready"
elif [ -n "$fresh_server" ]; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
fi

if [ -n "$started_xvfb" ]; then
    daemon bash -c 'wineserver -w; kill "$1"' _ "$xvfb_pid"
fi

exec 9>&-
[ -n "$prepare_only" ] && exit 0

limit=${CORVANDEL_WINE_TIMEOUT:-1500}
crashes=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -f "$crashes"' EXIT
# Copies standard error through and keeps the line Wine prints when a process
# dies of an exception (reopening /dev/stderr would truncate a redirected file).
scan() {
    local line
    while IFS= read -r line || [ -n "$line" ]; do
        printf '%s\n' "$line" >&2
        case $line in
        'wine: Unhandled'* | 'wine: Call from '*' to unimplemented'*) printf '%s\n' "$line" >>"$crashes" ;;
        esac
    done
}
# Standard output goes straight through on fd 3, standard error through scan.
set +e
{
    if [ "$limit" != 0 ]; then
        timeout --kill-after=15 "$limit" wine "$@" 2>&1 1>&3 3>&-
    else
        wine "$@" 2>&1 1>&3 3>&-
    fi | scan
} 3>&1
status=${PIPESTATUS[0]}
set -e

if [ "$limit" != 0 ] && { [ "$status" = 124 ] || [ "$status" = 137 ]; }; then
    echo "wine-run.sh: $1 did not end within $limit s (hung); killed" >&2
    exit 124
fi
if [ -s "$crashes" ]; then
    echo "wine-run.sh: $1 crashed ($(head -n1 "$crashes" | tr -d '\r')); exit status $status" >&2
    [ "$status" = 0 ] && status=1
fi
exit "$status"
