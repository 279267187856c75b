#!/usr/bin/env bash
# Plays the whole show twice under a private X server, at 480x270 and the
# test build's light probe quality: first the way the README starts it (no
# sound driver named: on a machine without sound the silent clock), then on
# SDL's dummy driver. For each it reports the exit code at the end effect,
# the wall-clock time of play against the beats played (drift, goal at most
# 0.5 %), resident memory at the start and the end of play, and the frames
# drawn. The goal holds the README's path; the dummy driver's pace is its
# own sleeps', which overshoot on a busy machine, so its drift is reported
# for comparison and only its exit code counts. Not part of the test suite:
# each run takes the music's length plus the loading.
#
#   scripts/soak.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target quorvane-e2e assets >/dev/null
exe="$BUILD/tests/e2e/quorvane-e2e"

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
fail() {
    echo "soak: FAILED: $*" >&2
    [ -s "$work/err" ] && sed 's/^[0-9.]* /soak: demo: /' "$work/err" >&2
    exit 1
}

cc -O2 -shared -fPIC -o "$work/record.so" "$ROOT/scripts/soak/SoakRecord.c" -ldl

Xvfb -displayfd 3 -screen 0 480x270x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

# The show ends where the end effect starts.
end_beat=$(awk '/kind = "End"/ { found = 1 } found && $1 == "start" { print $3; exit }' \
    "$ROOT/src/content/timeline/effects.toml")
[ -n "$end_beat" ] || fail "no end effect in the timeline sources"

# Each line of the demo's stderr, stamped with the wall clock when it came.
stamp_lines() { while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done; }
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$demo_pid/status" 2>/dev/null || true; }
field() { [ -s "$work/record" ] && awk -v k="$1" '{ print $k }' "$work/record"; }

soak_run() {  # LABEL [VAR=VALUE...]: one whole show with that environment
    local label=$1
    shift
    rm -f "$work/record" "$work/err"
    (cd "$RUN_DIR" && exec env "$@" LD_PRELOAD="$work/record.so" QUORVANE_SOAK_RECORD="$work/record" \
        "$exe" 2> >(stamp_lines >"$work/err")) >"$work/out" &
    demo_pid=$!

    # The settings dialog: take the mode it offers.
    local dialog=""
    for _ in $(seq 600); do
        dialog=$(timeout 10 xdotool search --name "Tesmerid" 2>/dev/null | head -n1 || true)
        [ -n "$dialog" ] && break
        kill -0 "$demo_pid" 2>/dev/null || fail "$label: the demo ended before its dialog"
        sleep 0.1
    done
    [ -n "$dialog" ] || fail "$label: no settings dialog"
    sleep 0.5
    timeout 10 xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    timeout 10 xdotool key Return

    # Loading, at most 40 minutes: its last stage's line comes just before
    # the music starts.
    local play_start=""
    for _ in $(seq 24000); do
        kill -0 "$demo_pid" 2>/dev/null || fail "$label: the demo ended during loading"
        play_start=$(awk '/quorvane: loaded warm-up/ { print $1; exit }' "$work/err" 2>/dev/null || true)
        [ -n "$play_start" ] && break
        sleep 0.1
    done
    [ -n "$play_start" ] || fail "$label: the show did not start within 40 minutes"
    sleep 1
    local rss_start rss_end swaps_start swaps_end last_swap exit_code=0 r
    rss_start=$(rss)
    swaps_start=$(field 1)
    rss_end=$rss_start
    while kill -0 "$demo_pid" 2>/dev/null; do
        r=$(rss)
        [ -n "$r" ] && rss_end=$r
        sleep 0.2
    done
    wait "$demo_pid" || exit_code=$?
    demo_pid=""
    swaps_end=$(field 1)
    last_swap=$(field 2)
    sed -n 's/^[0-9.]* \(quorvane: no sound device.*\)/soak: '"$label"': \1/p' "$work/err"

    awk -v label="$label" -v held="$held" -v code="$exit_code" -v start="$play_start" -v last="$last_swap" -v beat="$end_beat" \
        -v rs="$rss_start" -v re="$rss_end" -v f0="$swaps_start" -v f1="$swaps_end" 'BEGIN {
        expected = beat * 60 / 145
        played = last - start
        drift = 100 * (played - expected) / expected
        printf "soak: %s: exit code %d at the end effect (beat %s)\n", label, code, beat
        printf "soak: %s: %.2f s of play to the last frame before beat %s, %.2f s of music: drift %+.3f %%%s\n", label, played, beat, expected, drift, held ? " (goal at most 0.5 %)" : " (for comparison)"
        printf "soak: %s: resident memory %.1f MiB one second into play, %.1f MiB at the end (%+.1f MiB)\n", label, rs / 1024, re / 1024, (re - rs) / 1024
        printf "soak: %s: %d frames drawn in all, %d while playing (%.1f per second)\n", label, f1, f1 - f0, (f1 - f0) / (played - 1)
        exit !(code == 0 && (!held || (drift <= 0.5 && drift >= -0.5)))
    }'
}

status=0
held=1 soak_run "as the README starts it" SDL_AUDIODRIVER= || status=1
held=0 soak_run "SDL dummy driver" SDL_AUDIODRIVER=dummy || status=1
exit $status
