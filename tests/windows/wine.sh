#!/usr/bin/env bash
# Runs the Windows programs under Wine (64-bit loader), each run with its own
# X server and, where sound matters, its own PulseAudio server whose null
# sink plays in real time.
#
#   wine.sh prefix PREFIX                       creates the Wine prefix once
#   wine.sh unit PREFIX TEST.exe                a GoogleTest program
#   wine.sh SCENARIO PREFIX TWIN.exe RUN_DIR    the demo: playing, no-music, no-texture
#
# Exit code 77: this machine lacks what the run needs (reported as skipped).
set -u

mode=$1
export WINEPREFIX=$2
shift 2

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or browser installers

work=$(mktemp -d)
xvfb_pid=""
pulse_pid=""
demo_pid=""

cleanup() {
    [ -n "$demo_pid" ] && kill -9 "$demo_pid" 2>/dev/null
    [ -d "$WINEPREFIX" ] && "$WINESERVER" -k 2>/dev/null
    [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAIL ($mode): $*" >&2
    if [ -s "$work/err" ]; then
        echo "--- program stderr:" >&2
        grep -v '^ALSA lib' "$work/err" | tail -n 40 >&2
    fi
    exit 1
}
skip() {
    echo "SKIP ($mode): $*"
    exit 77
}
now_ms() { date +%s%3N; }
started=$(now_ms)
note() { echo "[$(( ($(now_ms) - started) / 1000 )) s] $*"; }

for tool in "$WINE" "$WINESERVER"; do
    [ -x "$tool" ] || skip "no 64-bit Wine ($tool; Debian package wine64)"
done

make_prefix() {
    [ -f "$WINEPREFIX/.quorvane-ready" ] && return 0
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    # No display: Wine sets the prefix up without any window.
    env -u DISPLAY "$WINE" wineboot --init >"$work/boot" 2>&1
    "$WINESERVER" -w
    [ -f "$WINEPREFIX/system.reg" ] || { cat "$work/boot" >&2; fail "wineboot did not create the prefix"; }
    # Sound through PulseAudio; windows that the X server's window manager
    # does not manage (no two-second wait when one closes).
    env -u DISPLAY "$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >/dev/null 2>&1 ||
        fail "cannot set the audio driver"
    env -u DISPLAY "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
        fail "cannot set the window management"
    "$WINESERVER" -w
    touch "$WINEPREFIX/.quorvane-ready"
}

start_xvfb() {  # WIDTHxHEIGHTxDEPTH
    command -v Xvfb >/dev/null || skip "no Xvfb"
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(head -n1 "$work/display")"
}

start_pulse() {
    command -v pulseaudio >/dev/null || skip "no PulseAudio server (Debian package pulseaudio)"
    local dir="$work/pulse"
    mkdir -p "$dir"
    HOME="$dir" XDG_RUNTIME_DIR="$dir" XDG_CONFIG_HOME="$dir" \
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
        -L "module-null-sink sink_name=quorvane" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" >"$work/pulse.log" 2>&1 &
    pulse_pid=$!
    for _ in $(seq 100); do
        [ -S "$dir/native" ] && break
        kill -0 "$pulse_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -S "$dir/native" ] || fail "PulseAudio did not start: $(tail -n 3 "$work/pulse.log")"
    export PULSE_SERVER="unix:$dir/native"
}

running() { kill -0 "$demo_pid" 2>/dev/null; }

wait_exit() {  # SECONDS; sets exit_code
    local deadline=$(( $(now_ms) + $1 * 1000 ))
    while running; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "the program did not end within $1 s"
        sleep 0.05
    done
    wait "$demo_pid"
    exit_code=$?
    demo_pid=""
}

find_window() {  # TITLE; sets window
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

wait_window() {  # TITLE SECONDS
    local deadline=$(( $(now_ms) + $2 * 1000 ))
    while ! find_window "$1"; do
        running || fail "the program ended while waiting for the window \"$1\""
        [ "$(now_ms)" -lt "$deadline" ] || fail "no window \"$1\" within $2 s"
        sleep 0.2
    done
}

press() {  # WINDOW KEY
    timeout 10 xdotool windowfocus --sync "$1" 2>/dev/null
    timeout 10 xdotool key "$2" || fail "xdotool could not press $2"
}

shot() { timeout 20 import -window root "$work/shot.png" 2>/dev/null; }
grey() { convert "$work/shot.png" -format "%[fx:int(255*p{$1,$2}.r+0.5)]" info: 2>/dev/null; }

# The bar's first cell on a 480x270 screen: canvas (247, 356) scaled by
# 480/1280.
cell0_lit() { local g; g=$(grey 92 133); [ -n "$g" ] && [ "$g" -ge 180 ] && [ "$g" -le 200 ]; }

wait_bar() {  # SECONDS
    local deadline=$(( $(now_ms) + $1 * 1000 ))
    while :; do
        running || fail "the demo ended before the loading bar was seen"
        [ "$(now_ms)" -lt "$deadline" ] || fail "no loading bar within $1 s"
        shot && cell0_lit && return 0
        sleep 0.2
    done
}

start_demo() {  # EXE DIR
    # One rasteriser thread: the software renderer leaves a core to the
    # sound chain (the program's music thread, Wine's wave-out thread, the
    # sound server), as a GPU would.
    (cd "$2" && LP_NUM_THREADS=1 exec "$WINE" "$1") >"$work/out" 2>"$work/err" &
    demo_pid=$!
}

confirm_dialog() {
    wait_window "Tesmerid  " 120
    press "$window" Return
}

# The clock lines of the test twin, twice a second while frames are drawn:
# "clock: T ms P frames R reads".
clock_lines() { grep '^clock: ' "$work/err" | grep -v ' 0 reads' || true; }

# Waits for the frames to play and measures the audio clock against the
# program's own high-resolution counter over SECONDS, from the line after
# the first SKIP clock lines on (the first one may fall on the start of
# playback).
check_clock() {  # SKIP SECONDS
    local skip=$1 span=$2 deadline=$(( $(now_ms) + 900000 ))
    until [ "$(clock_lines | wc -l)" -ge 1 ]; do
        running || fail "the demo ended before it played"
        [ "$(now_ms)" -lt "$deadline" ] || fail "no frames were drawn within 900 s"
        sleep 0.2
    done
    local first=$(( skip + 2 )) last=$(( skip + span * 2 + 2 ))
    deadline=$(( $(now_ms) + (span + 60) * 1000 ))
    until [ "$(clock_lines | wc -l)" -ge "$last" ]; do
        running || fail "the demo ended while playing"
        [ "$(now_ms)" -lt "$deadline" ] || fail "too few clock lines while playing: $(clock_lines | wc -l)"
        sleep 0.2
    done
    clock_lines | awk -v first="$first" -v last="$last" '
        NR == first { t0 = $2; p0 = $4; r0 = $6 }
        NR == last { t1 = $2; p1 = $4; r1 = $6 }
        END {
            rate = (p1 - p0) / ((t1 - t0) / 1000.0)
            printf "audio clock: %.0f frames per second over %.1f s (%.4f of real time), %d frames drawn\n", rate, (t1 - t0) / 1000.0, rate / 44100.0, r1 - r0
            exit (rate > 44100 * 0.95 && rate < 44100 * 1.05 && r1 > r0) ? 0 : 1
        }'
}

case "$mode" in
    prefix)
        make_prefix
        ;;
    unit)
        exe=$1
        [ -f "$exe" ] || skip "$exe is not built (scripts/build-windows.sh)"
        make_prefix
        start_pulse
        # No display: the unit tests open no window.
        (cd "$(dirname "$exe")" && env -u DISPLAY "$WINE" "$exe") >"$work/out" 2>"$work/err" &
        demo_pid=$!
        wait_exit 600
        grep -v '^ALSA lib' "$work/err" >&2
        cat "$work/out"
        [ "$exit_code" -eq 0 ] || fail "exit code $exit_code"
        ;;
    playing)
        [ -f "$1" ] || skip "$1 is not built (scripts/build-windows.sh)"
        # Dialog, Return, the loading bar, frames at the pace of the audio
        # clock, Escape, exit code 0.
        exe=$1 rundir=$2
        make_prefix
        start_xvfb 480x270x24
        start_pulse
        start_demo "$exe" "$rundir"
        confirm_dialog
        note "dialog confirmed"
        wait_bar 900
        note "loading bar seen"
        pace=ok
        if ! check_clock 3 4; then
            # A busy machine can hold the sound chain back once; the pace
            # must hold on a second measurement.
            check_clock 12 4 || pace=slow
        fi
        note "frames played"
        find_window Quorvane || fail "the demo window is gone"
        press "$window" Escape
        wait_exit 60
        [ "$exit_code" -eq 0 ] || fail "exit code $exit_code after Escape"
        note "ended with code 0 after Escape"
        if [ "$pace" = slow ]; then
            # Starved of CPU time, the sound chain under Wine falls behind
            # (the music really stutters): no measure of the program's clock.
            read -r load _ </proc/loadavg
            if awk -v l="$load" -v n="$(nproc)" 'BEGIN { exit !(l > 2 * n) }'; then
                skip "the machine is too busy (load $load on $(nproc) cores) to measure the audio clock's pace"
            fi
            fail "the audio clock does not run at the pace of real time"
        fi
        ;;
    no-music|no-texture)
        [ -f "$1" ] || skip "$1 is not built (scripts/build-windows.sh)"
        # A missing input ends the run with code 1 and one line naming it.
        exe=$1 rundir=$2
        make_prefix
        start_xvfb 480x270x24
        copy="$work/run"
        mkdir -p "$copy/data"
        ln -s "$rundir/$(basename "$exe")" "$copy/"
        if [ "$mode" = no-music ]; then
            ln -s "$rundir/data/meshes" "$rundir/data/textures" "$copy/data/"
            missing=music.ogg
        else
            ln -s "$rundir/music.ogg" "$copy/"
            ln -s "$rundir/data/meshes" "$copy/data/"
            mkdir "$copy/data/textures"
            for f in "$rundir"/data/textures/*.png; do ln -s "$f" "$copy/data/textures/"; done
            rm "$copy/data/textures/overlay1.png"
            missing=overlay1.png
        fi
        start_demo "./$(basename "$exe")" "$copy"
        confirm_dialog
        note "dialog confirmed"
        wait_exit 900
        [ "$exit_code" -eq 1 ] || fail "exit code $exit_code without $missing, expected 1"
        grep -v '^ALSA lib' "$work/err" | grep -q "^quorvane: .*$missing" || fail "no line on stderr names $missing"
        ;;
    *)
        fail "unknown mode"
        ;;
esac
echo "PASS ($mode)"
