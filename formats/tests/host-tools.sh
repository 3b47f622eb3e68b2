#!/usr/bin/env bash
# The bundle and the library in Debian's own hosts. One check per call:
#   host-tools.sh validate|list|lv2apply|ladspa|analyse|jalv|gstreamer|ardour BUILD_DIR FXHOST
# validate  sord_validate over the bundle with the LV2 schemas: no message
# list      lv2ls lists every plug-in, lv2info every port of each, the maker,
#           and (in the description lilv loaded) the licence, the project,
#           the project's version and a comment on the plug-in and each port
# lv2apply  lv2apply renders noise through each plug-in with a table of
#           controls; the output equals fxhost process with the same settings
# ladspa    sox's ladspa effect: equal to fxhost at sox's 32-bit integer
#           precision; applyplugin: within -70 dB (it reads and writes 16 bits
#           with its own scaling)
# analyse   analyseplugin on the library: every plug-in, no warning, the
#           unit in the name of every port that has one
# jalv      a dummy-driver jackd (48 kHz, 64 frames) and jalv hosting each
#           plug-in for 3 s with its ports connected: a clean exit; xruns are
#           reported, not asserted
# gstreamer gst-inspect-1.0 lists 16 LV2 and 16 LADSPA elements; each LV2 form
#           with as many outputs as inputs, in filesrc ! wavparse ! audioconvert
#           ! PLUG-IN ! audioconvert ! wavenc ! filesink, equals fxhost process
#           (GStreamer's LV2 filter keeps the channel count, so it cannot link
#           the mono-to-stereo and downmix forms)
# ardour    Ardour's headless Lua tool on the dummy backend (ardour-plugins.lua):
#           every plug-in inserts on a track, with its maker, category and
#           ports' ranges as the bundle says; each preset loads and sets its
#           values; Ardour's own bypass switches the insert off and on
set -uo pipefail
check=$1
build=$(cd "$2" && pwd)
fxhost=$3
bundle=$build/lv2/corvandelworks.lv2
library=$build/ladspa/corvandelworks.so
base=http://corvandelworks.invalid/lv2/
work=$(mktemp -d "${TMPDIR:-/tmp}/corvandel-hosts.XXXXXX")
jack_pid=
cleanup() {
    if [ -n "$jack_pid" ]; then
        kill "$jack_pid" 2>/dev/null
        wait "$jack_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
export LV2_PATH=$build/lv2
export LADSPA_PATH=$build/ladspa
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
minor_version=$(cut -d. -f2 <<<"$project_version")
micro_version=$(cut -d. -f3 <<<"$project_version")
# Every subject of the manifest but the editor is a plug-in.
slugs=$(sed -n 's|^<'"$base"'\([a-z0-9_]*\)>$|\1|p' "$bundle/manifest.ttl" | grep -vx ui)

# slug | fxhost effect | channels | controls (symbol value ...) | fxhost --set list
cases="leveler_mono|Leveler|1|left -3.5|left=-3.5
leveler_stereo|Leveler|2|left 2 right -7 lnk 0|left=2 right=-7 lnk=off
leveler_downmix|Leveler|2|left -6 right -3 lnk 0|left=-6 right=-3 lnk=off mix=on
leveler_multi_mono|Leveler Multi|1|gain -10|Gain=-10
leveler_multi_stereo|Leveler Multi|2|gain 3|Gain=3
leveler_multi_6ch|Leveler Multi|6|gain 4.5|Gain=4.5
reverb_mono|Reverb|1||
reverb_stereo|Reverb|2|width 80 feed 0.7 out -12|id:width=80 feed=0.7 out=-12
autopanner_mono|AutoPanner|1|freq 3 width 50 type 1|freq=3 width=50 type=0.5
autopanner_mono|AutoPanner|1|freq 3 width 50 type 2|freq=3 width=50 type=triangle
autopanner_stereo|AutoPanner|2|outl -6 outr 3|outl=-6 outr=3
chorus_mono|Chorus|1||
chorus_stereo|Chorus|2|dly 10 frq 1.5 fdb 20 mix 50|Dly=10 frq=1.5 Fdb=20 mix=50
echo_mono|Echo|1|dly1 300|dly1=300
echo_stereo|Echo|2|dly1 120 fdb1 30 link 1 dly2 80 voll -3|dly1=120 fdb1=30 link=on dly2=80 voll=-3
stereoexpander_stereo|StereoExpander|2|width 80|width=80
stereoexpander_mono|StereoExpander|1|width 60|width=60"

# Plug-ins with every control in port order, for the LADSPA hosts. sox
# 14.4.2's ladspa effect aborts on plug-ins with one input and two outputs
# (any plug-in's) and writes two channels for the two-to-one downmix, so the
# stereo forms stand in for those.
ladspa_cases="leveler_stereo|Leveler|2|2 -7 0|left=2 right=-7 lnk=off
leveler_multi_6ch|Leveler Multi|6|4.5|Gain=4.5
reverb_stereo|Reverb|2|80 0.33 0.7 25 0.6 -20 0.9 -20 -24|id:width=80 feed=0.7 out=-24
autopanner_stereo|AutoPanner|2|3 50 1 -6 0|freq=3 width=50 type=0.5 outl=-6
chorus_stereo|Chorus|2|10 1.5 100 20 75 33 50 100 50 -6|Dly=10 frq=1.5 Fdb=20 mix=50
echo_stereo|Echo|2|120 30 1 80 0 50 -3 -6|dly1=120 fdb1=30 link=on dly2=80 voll=-3
stereoexpander_stereo|StereoExpander|2|60|width=60"

noise() {  # channels bits file
    local encoding=signed-integer
    [ "$2" = 32 ] && encoding=floating-point
    sox -R -n -r 48000 -c "$1" -b "$2" -e "$encoding" "$3" \
        synth 1.5 whitenoise vol 0.5 >/dev/null 2>&1
}

# equal_to_fxhost WHAT FILE EFFECT IN SLUG SETS: fxhost process of IN with the
# --set list; a line of the comparison, and a failure unless identical.
equal_to_fxhost() {
    local fxargs result
    mapfile -t fxargs < <(fx_sets "$6")
    "$fxhost" process "$3" "$4" "$work/fx-$5.wav" "${fxargs[@]}" >/dev/null || { fail "fxhost $5"; return; }
    result=$("$fxhost" compare "$2" "$work/fx-$5.wav" 2>&1)
    echo "$1: $result"
    grep -q '^identical' <<<"$result" || fail "$1 differs from fxhost"
}

# A folder of LV2 bundles for hosts that need the LV2 specifications beside
# ours (without them Ardour knows no plug-in classes), and nothing else.
private_lv2_path() {
    local dir=$work/lv2-path core_bundle
    mkdir -p "$dir"
    for core_bundle in core units port-groups port-props presets options; do
        ln -sfn "/usr/lib/lv2/$core_bundle.lv2" "$dir/$core_bundle.lv2"
    done
    ln -sfn "$bundle" "$dir/corvandelworks.lv2"
    echo "$dir"
}

fx_sets() {
    local args=() s
    for s in $1; do args+=(--set "$s"); done
    [ ${#args[@]} -eq 0 ] || printf "%s\n" "${args[@]}"
}

case $check in
validate)
    schemas=()
    for schema_bundle in schemas core units port-props presets port-groups ui options parameters urid atom; do
        schemas+=(/usr/lib/lv2/$schema_bundle.lv2/*.ttl)
    done
    out=$(sord_validate "${schemas[@]}" "$bundle"/*.ttl 2>&1)
    status=$?
    echo "sord_validate over $(ls "$bundle"/*.ttl | wc -l) files of the bundle and ${#schemas[@]} schema files: exit $status"
    echo "$out"
    # Its one line of summary is all it may say.
    [ $status -eq 0 ] && [ "$out" = "$(grep -x 'Found 0 errors among [0-9]* files (checked [0-9]* restrictions)' <<<"$out")" ] ||
        fail "sord_validate reported the lines above"
    ;;
list)
    listed=$(lv2ls)
    echo "lv2ls:"; echo "$listed"
    for slug in $slugs; do
        grep -qx "$base$slug" <<<"$listed" || fail "lv2ls does not list $slug"
        ports=$(grep -c "lv2:index" "$bundle/$slug.ttl")
        info=$(lv2info "$base$slug" 2>&1)
        seen=$(grep -c "^	Port [0-9]*:" <<<"$info")
        symbols=$(grep -c 'Symbol:' <<<"$info")
        echo "lv2info $slug: $seen ports ($ports described), $(grep -c 'Preset' <<<"$info") preset lines"
        [ "$seen" -eq "$ports" ] && [ "$symbols" -eq "$ports" ] || fail "lv2info shows $seen of $ports ports of $slug"
        # The maker: the project's maintainer, as lilv finds it.
        grep -qx '	Author:            Corvandelworks' <<<"$info" || fail "lv2info shows no maker for $slug"
        # What lilv loaded of the plug-in, as Turtle.
        rm -f "$work/loaded.ttl"
        lv2info -p "$work/loaded.ttl" "$base$slug" >/dev/null 2>&1
        loaded=$(cat "$work/loaded.ttl" 2>/dev/null)
        comments=$(grep -cE 'rdfs:comment ("[^"]|"""[^"])' <<<"$loaded")
        grep -q 'doap:license <http://opensource.org/licenses/isc>' <<<"$loaded" || fail "$slug: no licence"
        grep -q "lv2:project <$base>" <<<"$loaded" || fail "$slug: no project"
        grep -q "lv2:minorVersion $minor_version ;" <<<"$loaded" && grep -q "lv2:microVersion $micro_version ;" <<<"$loaded" ||
            fail "$slug: not version $project_version"
        [ "$comments" -eq $((ports + 1)) ] || fail "$slug: $comments comments for $ports ports and the plug-in"
    done
    [ "$(wc -l <<<"$listed")" -eq "$(wc -w <<<"$slugs")" ] || fail "lv2ls lists other plug-ins"
    ;;
lv2apply)
    while IFS='|' read -r slug effect channels controls sets; do
        in=$work/in$channels.wav
        [ -f "$in" ] || noise "$channels" 32 "$in"
        args=()
        set -- $controls
        while [ $# -ge 2 ]; do args+=(-c "$1" "$2"); shift 2; done
        lv2apply -i "$in" -o "$work/lv2-$slug.wav" "${args[@]}" "$base$slug" >"$work/log" 2>&1 ||
            { cat "$work/log"; fail "lv2apply $slug"; continue; }
        equal_to_fxhost "lv2apply $slug (${controls:-defaults})" "$work/lv2-$slug.wav" "$effect" "$in" "$slug" "$sets"
    done <<<"$cases"
    ;;
ladspa)
    while IFS='|' read -r slug effect channels values sets; do
        in=$work/in16-$channels.wav
        [ -f "$in" ] || noise "$channels" 16 "$in"
        mapfile -t fxargs < <(fx_sets "$sets")
        # f32: the output keeps the s16 input's format unless told otherwise.
        "$fxhost" process "$effect" "$in" "$work/fx-$slug.wav" "${fxargs[@]}" --format f32 >/dev/null ||
            { fail "fxhost $slug"; continue; }
        # sox hands the plug-in floats and takes its output back as 32-bit
        # integers; fxhost's floats go through the same conversion.
        sox "$work/fx-$slug.wav" -b 32 -e signed "$work/fx32-$slug.wav"
        if sox "$in" -b 32 -e signed "$work/sox-$slug.wav" ladspa "$library" "$slug" $values \
            >"$work/log" 2>&1; then
            result=$("$fxhost" compare "$work/sox-$slug.wav" "$work/fx32-$slug.wav" 2>&1)
            echo "sox ladspa $slug $values: $result"
            grep -q '^identical' <<<"$result" || fail "sox $slug differs from fxhost"
        else
            cat "$work/log"; fail "sox ladspa $slug"
        fi
        if [ "$channels" -le 2 ]; then
            "$fxhost" process "$effect" "$in" "$work/fx16-$slug.wav" "${fxargs[@]}" --format s16 >/dev/null
            if applyplugin "$in" "$work/ap-$slug.wav" "$library" "$slug" $values >"$work/log" 2>&1; then
                result=$("$fxhost" compare "$work/ap-$slug.wav" "$work/fx16-$slug.wav" --max-db -70 2>&1)
                echo "applyplugin $slug: $result"
                [ $? -eq 0 ] && ! grep -q 'more than' <<<"$result" || fail "applyplugin $slug"
            else
                cat "$work/log"; fail "applyplugin $slug"
            fi
        fi
    done <<<"$ladspa_cases"
    ;;
analyse)
    labels=$(analyseplugin -l "$library" 2>&1)
    echo "$labels"
    [ "$(grep -c . <<<"$labels")" -eq "$(wc -w <<<"$slugs")" ] || fail "analyseplugin -l lists $(grep -c . <<<"$labels") plug-ins"
    for slug in $slugs; do
        out=$(analyseplugin "$library" "$slug" 2>&1)
        status=$?
        grep -E "Plugin Label|Hard Real|Ports:|Control" <<<"$out" | head -3 | sed "s/^/$slug: /"
        if [ $status -ne 0 ] || grep -qiE "warning|error|problem" <<<"$out"; then
            echo "$out"; fail "analyseplugin $slug"
        fi
        grep -q "Must run in realtime\|Has a real-time dependency" <<<"$out" && fail "$slug: real-time dependency"
        grep -q "Plugin Label: \"$slug\"" <<<"$out" || fail "analyseplugin does not show $slug"
        # LADSPA has no unit field: each port the bundle gives a unit names it.
        with_unit=$(grep -c 'units:unit' "$bundle/$slug.ttl")
        named=$(grep -cE '"[^"]* \((ms|%|dB|Hz)\)" input, control' <<<"$out")
        [ "$named" -eq "$with_unit" ] || fail "$slug: $named LADSPA port names with a unit, $with_unit units in the bundle"
    done
    ;;
jalv)
    # JACK servers share one registry per machine, and a few started at once
    # by test runs side by side fail to register their clients: one run's
    # server at a time. -t gives a client on a loaded machine ten seconds to
    # answer a period before the server drops it (the default is half a second).
    exec 9>"${TMPDIR:-/tmp}/corvandelworks-jack.lock"
    flock -w 800 9 || fail "another test run held the JACK lock for 800 s"
    server=corvandel-$$-$RANDOM
    export JACK_DEFAULT_SERVER=$server
    # jack_wait gives up at once while the server's socket is not there yet
    # (and answers 0 either way: its words count). JACK allows only a few
    # servers on one machine, so while other programs run theirs jackd refuses
    # to start: it is tried again for a while.
    up=
    for _ in $(seq 24); do
        jackd --no-realtime -t 10000 -n "$server" -d dummy -r 48000 -p 64 -C 6 -P 6 >"$work/jackd.log" 2>&1 &
        jack_pid=$!
        for _ in $(seq 120); do
            timeout 10 jack_wait -s "$server" -c 2>/dev/null | grep -qx running && { up=1; break; }
            kill -0 "$jack_pid" 2>/dev/null || break
            sleep 0.5
        done
        [ -n "$up" ] && break
        kill "$jack_pid" 2>/dev/null
        wait "$jack_pid" 2>/dev/null
        jack_pid=
        grep -q "Too many servers" "$work/jackd.log" || break
        sleep 5
    done
    [ -n "$up" ] || { cat "$work/jackd.log"; fail "jackd did not start"; exit 1; }
    connect() {
        local try
        for try in $(seq 50); do
            jack_connect "$1" "$2" >/dev/null 2>&1 && return 0
            jack_lsp -c 2>/dev/null | grep -A1 -x "$1" | grep -qx "   $2" && return 0
            sleep 0.2
        done
        return 1
    }
    # One jalv run of $slug as $client: sets status and connections.
    run_jalv_once() {
        # jalv's console reads commands and quits at the end of its input: a
        # fifo held open here keeps it running until the signal.
        rm -f "$work/stdin"; mkfifo "$work/stdin"; exec 7<>"$work/stdin"
        # A client the server could not register is the host's trouble, not the
        # plug-in's (jalv then says so before it loads anything): a few tries.
        for attempt in 1 2 3; do
            jalv -n "$client" -x "$base$slug" <&7 >"$work/jalv.log" 2>&1 &
            jalv_pid=$!
            for _ in $(seq 600); do
                jack_lsp 2>/dev/null | grep -q "^$client:" && break
                kill -0 "$jalv_pid" 2>/dev/null || break
                sleep 0.1
            done
            kill -0 "$jalv_pid" 2>/dev/null && break
            wait "$jalv_pid"
            grep -q "Failed to connect to audio system" "$work/jalv.log" || break
            echo "jalv $slug: the server did not take the client (attempt $attempt)"
            sleep 1
        done
        # The client shows up with its first port, before jalv has registered
        # the rest and activated it: wait until its port list stops changing,
        # and give each connection a few tries (a bound, not a timing check).
        local ports= previous= port n
        for _ in $(seq 100); do
            ports=$(jack_lsp 2>/dev/null | grep "^$client:")
            [ -n "$ports" ] && [ "$ports" = "$previous" ] && break
            previous=$ports
            sleep 0.2
        done
        n=1
        for port in $(sed -n "s|^$client:\(in_.*\)|\1|p" <<<"$ports"); do
            connect "system:capture_$n" "$client:$port" || fail "connect $client:$port"
            n=$((n + 1))
        done
        n=1
        for port in $(sed -n "s|^$client:\(out_.*\)|\1|p" <<<"$ports"); do
            connect "$client:$port" "system:playback_$n" || fail "connect $client:$port"
            n=$((n + 1))
        done
        # A jack_lsp that cannot reach a busy server prints nothing: look again.
        connections=0
        for _ in $(seq 50); do
            connections=$(jack_lsp -c 2>/dev/null | grep -c "^   $client:")
            [ "$connections" -gt 0 ] && break
            sleep 0.2
        done
        sleep 3
        kill -INT "$jalv_pid" 2>/dev/null
        for _ in $(seq 200); do kill -0 "$jalv_pid" 2>/dev/null || break; sleep 0.1; done
        if kill -0 "$jalv_pid" 2>/dev/null; then
            kill -KILL "$jalv_pid"; fail "jalv $slug did not exit within 20 s of SIGINT"
        fi
        wait "$jalv_pid"; status=$?
        exec 7>&-
        # The server drops a client a little after it exits: the next one
        # starts once this one's ports are gone.
        for _ in $(seq 100); do
            jack_lsp 2>/dev/null | grep -q "^$client:" || break
            sleep 0.1
        done
    }
    for slug in $slugs; do
        client=cw_$slug
        # On a loaded machine jalv now and then aborts in its own shutdown, after
        # "Exiting...", with "terminate called without an active exception"
        # (about once in thirty test runs; the plug-in starts no thread and never
        # calls terminate): that case runs again, and one run must end cleanly.
        for round in 1 2 3; do
            run_jalv_once
            [ $status -eq 134 ] && [ "$connections" -gt 0 ] &&
                grep -q "terminate called without an active exception" "$work/jalv.log" || break
            echo "jalv $slug: jalv aborted in its shutdown after running the plug-in (round $round)"
        done
        echo "jalv $slug: $connections connections, exit $status"
        [ $status -eq 0 ] || { cat "$work/jalv.log"; fail "jalv $slug exited with $status"; }
        if [ "$connections" -eq 0 ]; then
            cat "$work/jalv.log"; fail "jalv $slug: no port connected"
        fi
    done
    echo "jackd: $(grep -ci xrun "$work/jackd.log") xrun lines in its log (reported, not asserted)"
    ;;
gstreamer)
    # A registry of this run's own: GStreamer caches what it found per user.
    export GST_REGISTRY=$work/gst-registry.bin
    LV2_PATH=$(private_lv2_path)
    export LV2_PATH
    for format in lv2 ladspa; do
        elements=$(gst-inspect-1.0 "$format" 2>&1)
        [ "$format" = lv2 ] && prefix=corvandelworks-invalid-lv2- || prefix=ladspa-corvandelworks-so-
        listed=0
        for slug in $slugs; do
            element=$prefix${slug//_/-}
            if grep -q "^  $element: " <<<"$elements"; then
                listed=$((listed + 1))
            else
                fail "gst-inspect-1.0 $format does not list $element"
            fi
        done
        echo "gst-inspect-1.0 $format: $listed of $(wc -w <<<"$slugs") plug-ins, $(grep -c "^  $prefix" <<<"$elements") elements of ours"
        [ "$(grep -c "^  $prefix" <<<"$elements")" -eq "$(wc -w <<<"$slugs")" ] || fail "$format: other elements of ours"
    done
    while IFS='|' read -r slug effect channels controls sets; do
        ttl=$bundle/$slug.ttl
        [ "$(grep -c 'lv2:AudioPort , lv2:InputPort' "$ttl")" -eq "$(grep -c 'lv2:AudioPort , lv2:OutputPort' "$ttl")" ] ||
            continue
        element=corvandelworks-invalid-lv2-${slug//_/-}
        in=$work/in$channels.wav
        [ -f "$in" ] || noise "$channels" 32 "$in"
        properties=()
        description=$(gst-inspect-1.0 "$element" 2>&1)
        set -- $controls
        while [ $# -ge 2 ]; do
            value=$2
            if grep -A2 "^  $1 *:" <<<"$description" | grep -q 'Boolean'; then
                [ "$value" = 0 ] && value=false || value=true
            fi
            properties+=("$1=$value")
            shift 2
        done
        gst-launch-1.0 -q filesrc location="$in" ! wavparse ! audioconvert ! "$element" "${properties[@]}" \
            ! audioconvert ! wavenc ! filesink location="$work/gst-$slug.wav" >"$work/log" 2>&1 ||
            { cat "$work/log"; fail "gst-launch-1.0 $element"; continue; }
        equal_to_fxhost "gst-launch-1.0 $element ${properties[*]}" "$work/gst-$slug.wav" "$effect" "$in" "$slug" "$sets"
    done <<<"$cases"
    ;;
ardour)
    LV2_PATH=$(private_lv2_path)
    export LV2_PATH
    # Ardour keeps its configuration and caches in the home folder.
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
    mkdir -p "$HOME"
    script=$(dirname "$0")/ardour-plugins.lua
    # A bound for a hung engine, far above the few seconds a run takes.
    timeout 600 ardour7-lua "$script" "$work/session" "$base" >"$work/ardour.txt" 2>"$work/ardour.log"
    status=$?
    echo "ardour7-lua: exit $status, $(grep -c '^param|' "$work/ardour.txt") controls, $(grep -c '^preset|' "$work/ardour.txt") presets"
    [ $status -eq 0 ] && grep -qx "done|$(wc -w <<<"$slugs")" "$work/ardour.txt" ||
        { cat "$work/ardour.txt" "$work/ardour.log"; fail "ardour7-lua did not go through every plug-in"; }
    for slug in $slugs; do
        uri=$base$slug
        ttl=$bundle/$slug.ttl
        class=$(sed -n 's/^    a lv2:Plugin , lv2:\([A-Za-z]*\)Plugin ;$/\1 Plugin/p' "$ttl")
        ins=$(grep -c 'lv2:AudioPort , lv2:InputPort' "$ttl")
        outs=$(grep -c 'lv2:AudioPort , lv2:OutputPort' "$ttl")
        grep -qxF "plugin|$uri|Corvandelworks|$class|$ins|$outs" "$work/ardour.txt" ||
            fail "Ardour shows $(grep -F "plugin|$uri|" "$work/ardour.txt" || echo nothing) for $slug, not maker, $class, $ins in, $outs out"
        # The controls as lv2info reads them from the bundle: index|name|min|max|default.
        expected=$(lv2info "$uri" | awk '
            /^\tPort [0-9]+:/ { if (min != "") print port "|" name "|" min "|" max "|" def
                                port = $2; sub(":", "", port); name = min = max = def = "" }
            /^\t\tName:/ { name = $0; sub(/^\t\tName: */, "", name) }
            /^\t\tMinimum:/ { min = $2 } /^\t\tMaximum:/ { max = $2 } /^\t\tDefault:/ { def = $2 }
            END { if (min != "") print port "|" name "|" min "|" max "|" def }')
        shown=$(grep -F "param|$uri|" "$work/ardour.txt" | cut -d'|' -f3-)
        [ -n "$expected" ] && [ "$shown" = "$expected" ] ||
            { echo "lv2info:"; echo "$expected"; echo "Ardour:"; echo "$shown"; fail "Ardour shows other controls of $slug"; }
        # Each preset of the bundle: loaded, with every value it sets.
        symbols=$(lv2info "$uri" | awk '/^\tPort [0-9]+:/ { port = $2; sub(":", "", port) }
                                        /^\t\tSymbol:/ { print $2 "=" port }')
        presets=$(awk -v uri="<$uri#" '
            index($0, uri) == 1 { inside = 1; next }
            inside && /rdfs:label/ { label = $0; sub(/^ *rdfs:label "/, "", label); sub(/" ;$/, "", label) }
            inside && /lv2:port/ {
                line = $0; values = ""
                while (match(line, /lv2:symbol "[a-z0-9_]+" ; pset:value [-0-9.]+/)) {
                    pair = substr(line, RSTART, RLENGTH); line = substr(line, RSTART + RLENGTH)
                    split(pair, f, "\""); v = pair; sub(/.*pset:value /, "", v)
                    values = values " " f[2] "=" sprintf("%f", v)
                }
                print label "|" values; inside = 0 }' "$bundle/presets.ttl")
        count=0
        while IFS='|' read -r label values; do
            [ -n "$label" ] || continue
            count=$((count + 1))
            line=$(grep -F "preset|$uri|$label|" "$work/ardour.txt")
            [ -n "$line" ] || { fail "Ardour lists no preset '$label' of $slug"; continue; }
            [ "$(cut -d'|' -f4 <<<"$line")" = true ] || fail "Ardour could not load '$label' of $slug"
            got=",$(cut -d'|' -f5 <<<"$line"),"
            for pair in $values; do
                index=$(sed -n "s/^${pair%%=*}=//p" <<<"$symbols")
                grep -qF ",$index=${pair#*=}," <<<"$got" || fail "'$label' of $slug: ${pair%%=*} is not ${pair#*=} in Ardour ($got)"
            done
        done <<<"$presets"
        [ "$(grep -cF "preset|$uri|" "$work/ardour.txt")" -eq "$count" ] || fail "Ardour lists other presets of $slug"
        grep -qxF "bypass|$uri|true" "$work/ardour.txt" || fail "Ardour's bypass did not switch $slug off and on"
        echo "ardour $slug: $class, $(wc -l <<<"$shown") controls, $count presets"
    done
    ;;
*)
    echo "unknown check $check" >&2
    exit 2
    ;;
esac
[ $failures -eq 0 ] && echo "$check: passed" || echo "$check: $failures failures"
[ $failures -eq 0 ]
