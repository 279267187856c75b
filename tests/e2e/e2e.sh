#!/usr/bin/env bash
# End-to-end runs of the demo under a private X server.
#
#   e2e.sh SCENARIO EXECUTABLE RUN_DIR [SIZE [CACHE]]
#
# SIZE (WIDTHxHEIGHT, the screen's size) and CACHE (a probe cache folder
# kept across runs) are for the memory scenario only.
#
# Each run starts its own Xvfb on a free display, drives the settings
# dialog and the demo window with xdotool, looks at the screen with
# ImageMagick and stops everything it started on every path.
set -u

scenario=$1
exe=$2
rundir=$3

work=$(mktemp -d)
xvfb_pid=""
demo_pid=""

cleanup() {
    [ -n "$demo_pid" ] && kill -9 "$demo_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAIL ($scenario): $*" >&2
    if [ -s "$work/err" ]; then
        echo "--- demo stderr:" >&2
        cat "$work/err" >&2
    fi
    exit 1
}

now_ms() { date +%s%3N; }

# start_xvfb WIDTHxHEIGHTxDEPTH
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(head -n1 "$work/display")"
}

# Each run starts with an empty cache of filtered probes of its own; Mesa's
# shader cache stays where it was.
mesa_cache=${MESA_SHADER_CACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/mesa_shader_cache}
probe_cache=$work/cache
start_demo() {
    (cd "$rundir" && MESA_SHADER_CACHE_DIR="$mesa_cache" XDG_CACHE_HOME="$probe_cache" SDL_AUDIODRIVER=dummy \
        exec "$exe") >"$work/out" 2>"$work/err" &
    demo_pid=$!
}

running() { kill -0 "$demo_pid" 2>/dev/null; }

# wait_exit SECONDS: waits for the demo to end; sets exit_code (or fails).
wait_exit() {
    local deadline=$(( $(now_ms) + $1 * 1000 ))
    while running; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "the demo did not end within $1 s"
        sleep 0.05
    done
    wait "$demo_pid"
    exit_code=$?
    demo_pid=""
}

# find_window TITLE: sets window to the ID of the mapped window with exactly
# this title, or to nothing. (xwininfo, since xdotool does not match UTF-8
# titles.)
find_window() {
    window=""
    local id
    for id in $(timeout 10 xwininfo -root -tree 2>/dev/null | grep -F "\"$1\":" | awk '{print $1}'); do
        if timeout 10 xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable'; then
            window=$id
            return 0
        fi
    done
    return 1
}

# wait_window TITLE SECONDS: sets window.
wait_window() {
    local deadline=$(( $(now_ms) + $2 * 1000 ))
    while ! find_window "$1"; do
        running || fail "the demo ended while waiting for the window \"$1\""
        [ "$(now_ms)" -lt "$deadline" ] || fail "no window \"$1\" within $2 s"
        sleep 0.1
    done
}

# press WINDOW KEY
press() {
    timeout 10 xdotool windowfocus --sync "$1" 2>/dev/null
    timeout 10 xdotool key "$2" || fail "xdotool could not press $2"
}

shot() { timeout 20 import -window root "$work/shot.png" 2>/dev/null; }
# grey X Y of the last shot, 0 to 255
grey() { convert "$work/shot.png" -format "%[fx:int(255*p{$1,$2}.r+0.5)]" info: 2>/dev/null; }

# Bar geometry on screen for a picture of RW x RH in a window of W x H:
# canvas unit -> pixel.
set_geometry() {
    local w=$1 h=$2
    rw=$w
    [ $(( h * 16 / 9 )) -lt "$rw" ] && rw=$(( h * 16 / 9 ))
    rh=$(( rw * 9 / 16 ))
    x0=$(( (w - rw) / 2 ))
    y0=$(( (h - rh) / 2 ))
}
px() { awk -v u="$1" -v rw="$rw" -v x0="$x0" 'BEGIN { printf "%d", x0 + u * rw / 1280 }'; }
py() { awk -v u="$1" -v rw="$rw" -v y0="$y0" 'BEGIN { printf "%d", y0 + u * rw / 1280 }'; }

# Cell 0 spans canvas x 244..251 on its own (cell 1 covers its right half),
# the bar spans y 349..363, cell 114 ends at x 1056.
cell0_lit() { local g; g=$(grey "$(px 247)" "$(py 356)"); [ -n "$g" ] && [ "$g" -ge 180 ] && [ "$g" -le 200 ]; }
last_cell_lit() { local g; g=$(grey "$(px 1052)" "$(py 356)"); [ -n "$g" ] && [ "$g" -ge 180 ]; }

check_bar_geometry() {
    local g
    g=$(grey "$(px 247)" "$(py 356)")
    [ "$g" -ge 189 ] && [ "$g" -le 193 ] || fail "cell 0 should be grey 0.75 (191), is $g"
    for p in "240 356" "247 345" "247 367" "1060 356" "640 300" "640 420"; do
        set -- $p
        g=$(grey "$(px "$1")" "$(py "$2")")
        [ "$g" -le 8 ] || fail "canvas ($1, $2) should be black around the bar, is $g"
    done
}

# wait_bar SECONDS: waits for a screenshot that shows the bar.
wait_bar() {
    local deadline=$(( $(now_ms) + $1 * 1000 ))
    while :; do
        running || fail "the demo ended before the loading bar was seen"
        [ "$(now_ms)" -lt "$deadline" ] || fail "no loading bar within $1 s"
        shot && cell0_lit && return 0
        sleep 0.1
    done
}

# wait_full_bar SECONDS: waits for the bar with its last cell lit.
wait_full_bar() {
    local deadline=$(( $(now_ms) + $1 * 1000 ))
    while :; do
        running || fail "the demo ended before the full bar was seen"
        [ "$(now_ms)" -lt "$deadline" ] || fail "the bar did not fill within $1 s"
        shot && last_cell_lit && return 0
        sleep 0.1
    done
}

# dark_pixels IMAGE X% Y% W% H%: pixels darker than mid grey in that part
# of the picture (text on a light dialog).
dark_pixels() {
    local w h
    read -r w h < <(identify -format "%w %h\n" "$1" 2>/dev/null) || return 1
    convert "$1" -crop "$(( w * $4 / 100 ))x$(( h * $5 / 100 ))+$(( w * $2 / 100 ))+$(( h * $3 / 100 ))" +repage \
        -colorspace Gray -threshold 50% -negate -format "%[fx:int(mean*w*h+0.5)]" info: 2>/dev/null
}

# wait_stderr PATTERN SECONDS: waits for a line of the demo's stderr.
wait_stderr() {
    local deadline=$(( $(now_ms) + $2 * 1000 ))
    until grep -q -- "$1" "$work/err"; do
        running || fail "the demo ended before printing \"$1\""
        [ "$(now_ms)" -lt "$deadline" ] || fail "no \"$1\" on stderr within $2 s"
        sleep 0.1
    done
}

# The software renderer's note, once and first; then the loading stages
# finished so far, each once, in order.
check_loading_report() {
    [ "$(grep -c 'is a software renderer' "$work/err")" -eq 1 ] || fail "expected one note about the software renderer"
    # The driver may say something of its own first (Mesa does when it
    # cannot make its shader cache folder): the demo's own first line counts.
    grep '^quorvane:' "$work/err" | head -n1 | grep -q '^quorvane: OpenGL renderer llvmpipe.*software renderer' ||
        fail "the demo's first line on stderr should name the software renderer"
    # Every run here starts without a cache: the note that the probes are
    # rendered comes before their stage ends.
    if grep -q 'loaded probe capture and filtering' "$work/err"; then
        sed -n '/the probes are rendered now/,$p' "$work/err" | grep -q 'loaded probe capture and filtering' ||
            fail "no note before the probes were rendered"
    fi
    local all=(programs "probe records" textures meshes timeline "probe capture and filtering" warm-up) got
    mapfile -t got < <(sed -n 's/^quorvane: loaded \(.*\) in [0-9.]* s ([0-9.]* s in all)$/\1/p' "$work/err")
    [ "${got[*]}" = "${all[*]:0:${#got[@]}}" ] || fail "loading stages on stderr: '${got[*]}', expected '${all[*]}'"
}

confirm_dialog() {
    wait_window "Tesmerid  " 60
    press "$window" Return
}

# Escape while playing: the run ends with code 0 within two seconds.
escape_while_playing() {
    # After the full bar: one second, eight black frames, then the music.
    sleep 3
    running || fail "the demo ended on its own"
    local start
    find_window Quorvane || fail "the demo window is gone"
    start=$(now_ms)
    press "$window" Escape
    wait_exit 30
    [ "$exit_code" -eq 0 ] || fail "exit code $exit_code after Escape"
    local took=$(( $(now_ms) - start ))
    [ "$took" -le 2000 ] || fail "Escape while playing took $took ms to end the run"
}

case "$scenario" in
    playing)
        # The dialog confirmed with Return, the bar filling, then Escape
        # while the music plays. A small screen keeps the software
        # renderer's frames short enough for the two-second check; the
        # window covers it and the picture fills its 16:9 area.
        start_xvfb 480x270x24
        start_demo
        confirm_dialog
        set_geometry 480 270
        wait_bar 900
        check_bar_geometry
        wait_full_bar 1500
        # The screen shows only the bar; stderr tells the stages.
        wait_stderr "loaded warm-up" 60
        check_loading_report
        escape_while_playing
        ;;
    small-screen)
        # A 1024x768 screen does not offer 1280x720: the dialog preselects
        # the closest mode, and a single Return confirms it with the focus
        # on the list (which would otherwise open). On the software
        # renderer stderr then says so before loading.
        start_xvfb 1024x768x24
        start_demo
        wait_window "Tesmerid  " 60
        dialog=$window
        timeout 10 xdotool windowfocus --sync "$dialog" 2>/dev/null
        timeout 10 xdotool key shift+Tab || fail "xdotool could not move the focus"
        sleep 0.5
        timeout 20 import -window "$dialog" "$work/dialog.png" 2>/dev/null || fail "no picture of the dialog"
        # The list's text sits in the middle band of the dialog, left.
        dark=$(dark_pixels "$work/dialog.png" 10 35 50 20)
        [ -n "$dark" ] && [ "$dark" -ge 60 ] || fail "the mode list shows no preselected mode ($dark dark pixels)"
        timeout 10 xdotool key Return || fail "xdotool could not press Return"
        wait_window Quorvane 60
        find_window "Tesmerid  " && fail "the dialog is still open after Return"
        wait_stderr "is a software renderer" 120
        set_geometry 1024 768
        wait_bar 900
        check_loading_report
        find_window Quorvane || fail "the demo window is gone"
        press "$window" Escape
        wait_exit 600
        [ "$exit_code" -eq 0 ] || fail "exit code $exit_code after Escape during loading"
        ;;
    loading-bar|letterbox)
        # The bar where it belongs during loading, on a 1280x720 screen or
        # (letterbox) on a 1024x768 screen without that mode, where the
        # picture is the 1024x576 area 96 pixels from the top. Escape then
        # ends the run at the next progress step with code 0, before the bar
        # fills and the music starts.
        if [ "$scenario" = letterbox ]; then
            start_xvfb 1024x768x24
            set_geometry 1024 768
        else
            start_xvfb 1280x720x24
            set_geometry 1280 720
        fi
        start_demo
        confirm_dialog
        wait_bar 900
        check_bar_geometry
        find_window Quorvane || fail "the demo window is gone"
        press "$window" Escape
        deadline=$(( $(now_ms) + 60000 ))
        while running; do
            [ "$(now_ms)" -lt "$deadline" ] || fail "the demo did not end after Escape during loading"
            shot && running && last_cell_lit && fail "the loading went on to the full bar after Escape"
            sleep 0.05
        done
        wait_exit 5
        [ "$exit_code" -eq 0 ] || fail "exit code $exit_code after Escape during loading"
        ;;
    escape-probes)
        # Escape while the probes are captured and filtered with the demo's
        # own quality (minutes of GPU work in software) ends the run with
        # code 0 within a second: every full-screen draw of the probe step
        # comes in bands of bounded time with the window's events taken
        # between them. On a first start the probes are nearly all of the
        # loading's work: the bar is at its second cell when they begin and
        # moves through them to its last few cells.
        start_xvfb 1280x720x24
        set_geometry 1280 720
        start_demo
        confirm_dialog
        wait_bar 900
        cell_lit() { local g; g=$(grey "$(px $(( 251 + 7 * $1 - 4 )))" "$(py 356)"); [ -n "$g" ] && [ "$g" -ge 150 ]; }
        deadline=$(( $(now_ms) + 1500000 ))
        while :; do
            running || fail "the demo ended before the probe step"
            [ "$(now_ms)" -lt "$deadline" ] || fail "the probe step did not begin within 1500 s"
            shot && cell_lit 5 && break
            sleep 0.5
        done
        cell_lit 100 && fail "the probe step was over before Escape could be pressed"
        sleep 2
        find_window Quorvane || fail "the demo window is gone"
        # The time counts from the key on, not the focus change before it.
        timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null
        start=$(now_ms)
        timeout 10 xdotool key Escape || fail "xdotool could not press Escape"
        wait_exit 60
        took=$(( $(now_ms) - start ))
        [ "$exit_code" -eq 0 ] || fail "exit code $exit_code after Escape during the probe step"
        echo "Escape during the probe step ended the run after $took ms"
        [ "$took" -le 1000 ] || fail "Escape during the probe step took $took ms to end the run"
        ;;
    shared-cache)
        # One probe cache for the demo and the capture tool: each reads the
        # file the other kept, and both render the same probes.
        capture() {  # CACHE_HOME: one still, probes at the demo's quality here
            (cd "$rundir" && XDG_CACHE_HOME="$1" ./quorvane-capture --beat 100 --probe-quality 0.005 \
                --size 320x180 --out "$work/still") >"$work/capture.out" 2>"$work/capture.err" ||
                fail "the capture tool failed: $(cat "$work/capture.err")"
        }
        demo_once() {  # the demo until the show plays, then Escape
            start_demo
            confirm_dialog
            wait_stderr "loaded warm-up" 900
            find_window Quorvane || fail "the demo window is gone"
            press "$window" Escape
            wait_exit 60
            [ "$exit_code" -eq 0 ] || fail "exit code $exit_code after Escape"
        }
        file="$work/cache/quorvane/probes-quality-0.005.bin"
        start_xvfb 480x270x24
        demo_once
        grep -q "no probe cache yet" "$work/err" || fail "the demo's first start should say it has no cache yet"
        [ -s "$file" ] || fail "the demo kept no probe cache"
        capture "$work/cache"
        grep -q "the probes come from the cache $file" "$work/capture.err" ||
            fail "the capture tool did not read the demo's cache: $(cat "$work/capture.err")"
        mv "$file" "$work/demo-probes.bin"
        capture "$work/cache"
        grep -q "no probe cache yet" "$work/capture.err" || fail "the capture tool should have found no cache"
        [ -s "$file" ] || fail "the capture tool kept no probe cache"
        # The same file byte for byte: the same key, the same texels.
        cmp -s "$work/demo-probes.bin" "$file" || fail "the demo and the capture tool kept different probes"
        demo_once
        grep -q "the probes come from the cache $file" "$work/err" || fail "the demo did not read the capture tool's cache"
        ;;
    cancel)
        # Escape in the dialog is Cancel: code 0, no window, the screen's
        # mode untouched.
        start_xvfb 1280x720x24
        before=$(timeout 10 xdpyinfo | grep dimensions)
        start_demo
        wait_window "Tesmerid  " 60
        press "$window" Escape
        deadline=$(( $(now_ms) + 10000 ))
        while running; do
            [ "$(now_ms)" -lt "$deadline" ] || fail "the demo did not end after Cancel"
            find_window Quorvane && fail "a demo window appeared after Cancel"
            sleep 0.05
        done
        wait_exit 5
        [ "$exit_code" -eq 0 ] || fail "exit code $exit_code after Cancel"
        after=$(timeout 10 xdpyinfo | grep dimensions)
        [ "$before" = "$after" ] || fail "the display mode changed: $before -> $after"
        ;;
    no-display)
        # No display at all: the dialog cannot be shown, the start goes on
        # with 1280x720 and stops at the window with code 1 and one line.
        start_demo_env() { (cd "$rundir" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy "$exe") >"$work/out" 2>"$work/err" & demo_pid=$!; }
        start_demo_env
        wait_exit 30
        [ "$exit_code" -eq 1 ] || fail "exit code $exit_code without a display, expected 1"
        lines=$(grep -c . "$work/err")
        [ "$lines" -eq 1 ] || fail "expected one line on stderr, got $lines"
        grep -q '^quorvane: ' "$work/err" || fail "the line should name the program"
        ;;
    memory)
        # The peak resident memory of the program at a screen size (the
        # benchmark script's figure): the whole loading, then five seconds
        # of the show, with the one mode the screen offers chosen.
        size=${4:-1280x720}
        # A cache folder given as the fifth argument is kept: the first run
        # with it is a first start, the next ones later starts.
        [ -n "${5:-}" ] && probe_cache=$5 && mkdir -p "$probe_cache"
        # The driver keeps its shader cache only where the folder above it
        # exists, and holds more without one.
        mkdir -p "$(dirname "$mesa_cache")"
        start_xvfb "${size}x24"
        start_demo
        confirm_dialog
        wait_stderr "loaded warm-up" 7200
        sleep 5
        running || fail "the demo ended before the show played"
        peak_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$demo_pid/status")
        echo "peak resident $size: $(( peak_kb / 1024 )) MB"
        ;;
    *)
        fail "unknown scenario"
        ;;
esac
echo "PASS ($scenario)"
