#!/usr/bin/env bash
# The LV2 editor under an Xvfb of its own.
#   ui-tests.sh host TEST_BINARY       the test's own host (gtest), see Lv2UiHostTest.cpp
#   ui-tests.sh jalv BUILD_DIR         jalv.gtk3 on a dummy JACK server embeds each
#                                      plug-in's editor: screenshots against the stored
#                                      ones, a slider dragged with xdotool, keyboard,
#                                      the value entry, a value set by the host
#   ui-tests.sh record BUILD_DIR       rewrites the stored screenshots (then look at them)
set -uo pipefail
mode=$1
here=$(cd "$(dirname "$0")" && pwd)
shots=$here/ui-shots
work=$(mktemp -d)
xvfb_pid= jack_pid= jalv_pid=
cleanup() {
    for pid in $jalv_pid $jack_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A display number nobody uses: Xvfb picks it and says which.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -1 "$work/display")

if [ "$mode" = host ]; then
    # Under the sanitizers: full stacks through the system libraries, which
    # the suppressions of their process-wide caches need to match.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
    export LSAN_OPTIONS="suppressions=$here/lv2ui-lsan.supp"
    "${@:2}"
    exit $?
fi

build=$(cd "$2" && pwd)
export LV2_PATH=$build/lv2:/usr/lib/lv2
base=http://corvandelworks.invalid/lv2/
slugs=$(sed -n 's|^<http://corvandelworks.invalid/lv2/\([a-z0-9_]*\)>$|\1|p' "$build/lv2/corvandelworks.lv2/manifest.ttl" | grep -v '^ui$')

# One JACK server per test run at a time, as the host tests keep it.
exec 9>"${TMPDIR:-/tmp}/corvandelworks-jack.lock"
flock -w 800 9 || { echo "another test run held the JACK lock for 800 s"; exit 1; }
export JACK_DEFAULT_SERVER=corvandel-ui-$$-$RANDOM
jackd --no-realtime -t 10000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 64 -C 2 -P 2 >"$work/jackd.log" 2>&1 &
jack_pid=$!
up=
for _ in $(seq 120); do
    timeout 10 jack_wait -s "$JACK_DEFAULT_SERVER" -c 2>/dev/null | grep -qx running && { up=1; break; }
    kill -0 "$jack_pid" 2>/dev/null || break
    sleep 0.5
done
[ -n "$up" ] || { cat "$work/jackd.log"; echo "jackd did not start"; exit 1; }

# The editor's window and its published state.
window=
state() { xprop -id "$window" _CORVANDEL_UI_STATE 2>/dev/null | sed 's/^[^"]*"//; s/"$//; s/\\n/\n/g'; }
# Waits (at most 30 s, for a loaded machine) until the state holds the line pattern $1.
await() {
    local _
    for _ in $(seq 300); do state | grep -qE "$1" && return 0; sleep 0.1; done
    echo "state now:"; state
    return 1
}
open_ui() {   # slug [jalv options...]
    local slug=$1
    shift
    jalv.gtk3 --no-menu "$@" "$base$slug" >"$work/jalv.log" 2>&1 &
    jalv_pid=$!
    window=
    for _ in $(seq 300); do
        window=$(xdotool search --name "^Corvandelworks " 2>/dev/null | head -1)
        [ -n "$window" ] && state | grep -q '^frames' && break
        kill -0 "$jalv_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$window" ] || { cat "$work/jalv.log"; fail "$slug: jalv.gtk3 showed no editor"; return 1; }
    # The first frame is drawn once the host's idle calls come and the
    # window is exposed; the state counts the frames.
    await '^frames [1-9]'
}
close_ui() {
    kill -INT "$jalv_pid" 2>/dev/null
    for _ in $(seq 100); do kill -0 "$jalv_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$jalv_pid" 2>/dev/null
    wait "$jalv_pid" 2>/dev/null
    jalv_pid=
}
# The editor's pixels against the stored picture: fonts may render a little
# differently elsewhere, so 2 % of the pixels may differ by more than 20 %.
compare_shot() {
    local slug=$1 shot=$work/$1.png
    import -window "$window" "$shot"
    mkdir -p /tmp/lv2ui-shots && cp "$shot" /tmp/lv2ui-shots/
    if [ "$mode" = record ]; then
        cp "$shot" "$shots/$slug.png"
        return
    fi
    [ -f "$shots/$slug.png" ] || { fail "$slug: no stored screenshot"; return; }
    local size_a size_b
    size_a=$(identify -format '%wx%h' "$shot") size_b=$(identify -format '%wx%h' "$shots/$slug.png")
    [ "$size_a" = "$size_b" ] || { fail "$slug: editor is $size_a, stored $size_b"; return; }
    local differing total
    differing=$(compare -metric AE -fuzz 20% "$shot" "$shots/$slug.png" null: 2>&1 | cut -d' ' -f1)
    total=$(( ${size_a%x*} * ${size_a#*x} ))
    [ "${differing%.*}" -le $((total / 50)) ] || fail "$slug: $differing of $total pixels differ from the stored screenshot"
}

mkdir -p "$shots"
for slug in $slugs; do
    open_ui "$slug" || continue
    compare_shot "$slug"
    close_ui
done
[ "$mode" = record ] && exit 0

# The host's value at start moves the slider (port_event): Delay 1 at 375 ms.
if open_ui echo_stereo -c dly1=375; then
    await '^dly1 375 37 375.00$' || fail "the host's dly1=375 did not reach the slider"
    # A drag on Delay 1's knob (row 0, caption strip 20 px, slider from x 168)
    # to the track's end: the UI writes the port, which the plug-in echoes.
    xdotool mousemove --window "$window" 235 41 mousedown 1 mousemove --window "$window" 300 41 \
        mousemove --window "$window" 345 41 mouseup 1
    await '^dly1 1000 100 1000.00$' || fail "dragging Delay 1 to the end did not set 1000 ms"
    # Keyboard: Tab to Feedback 1, two steps down and a page down.
    xdotool key --window "$window" Tab Left Left Next
    await '^fdb1 38 38 38.00$' || fail "Tab and the arrow and Page keys did not step Feedback 1"
    # The value entry: Enter, a typed value in the shown units, Enter.
    xdotool key --window "$window" Return
    await '^entry 38 %$' || fail "Enter opened no value entry"
    xdotool key --window "$window" BackSpace BackSpace BackSpace BackSpace
    xdotool type --window "$window" "12.5"
    xdotool key --window "$window" Return
    await '^fdb1 12.5 13 12.50$' || fail "the typed 12.5 % did not take"
    # Text that is no number is refused and says why; Escape leaves it unchanged.
    xdotool key --window "$window" Return
    xdotool key --window "$window" BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
    xdotool type --window "$window" "loud"
    xdotool key --window "$window" Return
    await '^refused not a number$' || fail "a value that is no number was not refused with its reason"
    xdotool key --window "$window" Escape
    await '^entry -$' || fail "Escape did not close the entry"
    await '^fdb1 12.5 13 12.50$' || fail "a cancelled entry changed Feedback 1"
    # A double click on a row's name opens the entry too.
    xdotool mousemove --window "$window" 20 140 click --repeat 2 --delay 50 1
    await '^entry 250 ms$' || fail "a double click on Delay 2 opened no entry"
    close_ui
fi
# A preset the host loads reaches every row: the Echo's Slapback.
if open_ui echo_stereo -p "${base}echo_stereo#slapback"; then
    await '^dly1 90 9 90.00$' || fail "the Slapback preset's Delay 1 did not reach the slider"
    await '^dly2 120 12 120.00$' || fail "the Slapback preset's Delay 2 did not reach the slider"
    close_ui
fi
# The AutoPanner's waveform as three choices: a click on the third picks it.
if open_ui autopanner_stereo; then
    type_row=$(state | grep -n '^type ' | cut -d: -f1)
    y=$(( 20 + 33 * (type_row - 5) + 16 ))
    xdotool mousemove --window "$window" 320 "$y" click 1
    await '^type 2 2 ' || fail "a click on the third waveform did not pick it"
    close_ui
fi
echo "ui-tests: $failures failure(s)"
[ "$failures" -eq 0 ]
