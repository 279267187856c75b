#!/usr/bin/env bash
# Plays the whole show once under a private X server with the silent audio
# clock, at 480x270 and the test build's light probe quality, and reports:
# the exit code at the end effect, the wall-clock time of play against the
# beats played (drift, goal at most 0.5 %), resident memory at the start and
# the end of play, and the frames drawn. Not part of the test suite: it takes
# the music's length plus the loading.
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
    [ -s "$work/err" ] && sed 's/^/soak: demo: /' "$work/err" >&2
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

(cd "$RUN_DIR" && SDL_AUDIODRIVER=dummy LD_PRELOAD="$work/record.so" QUORVANE_SOAK_RECORD="$work/record" \
    exec "$exe") >"$work/out" 2>"$work/err" &
demo_pid=$!

# The settings dialog: take the mode it offers.
for _ in $(seq 600); do
    dialog=$(timeout 10 xdotool search --name "Tesmerid" 2>/dev/null | head -n1 || true)
    [ -n "$dialog" ] && break
    kill -0 "$demo_pid" 2>/dev/null || fail "the demo ended before its dialog"
    sleep 0.1
done
[ -n "$dialog" ] || fail "no settings dialog"
sleep 0.5
timeout 10 xdotool windowfocus --sync "$dialog" 2>/dev/null || true
timeout 10 xdotool key Return

rss() { awk '/^VmRSS/ { print $2 }' "/proc/$demo_pid/status" 2>/dev/null || true; }
field() { [ -s "$work/record" ] && awk -v k="$1" '{ print $k }' "$work/record"; }

# Loading: until the device is started for play (at most 40 minutes).
play_start=0
for _ in $(seq 24000); do
    kill -0 "$demo_pid" 2>/dev/null || fail "the demo ended during loading"
    # The device is started once when it opens (then paused for the
    # loading) and once when the show begins.
    if [ "$(field 2 || echo 0)" -ge 2 ]; then
        play_start=$(field 3)
        break
    fi
    sleep 0.1
done
[ "$play_start" != 0 ] || fail "the show did not start within 40 minutes"
sleep 1
rss_start=$(rss)
swaps_start=$(field 1)
rss_end=$rss_start
while kill -0 "$demo_pid" 2>/dev/null; do
    r=$(rss)
    [ -n "$r" ] && rss_end=$r
    sleep 0.2
done
exit_code=0
wait "$demo_pid" || exit_code=$?
demo_pid=""
swaps_end=$(field 1)
last_swap=$(field 4)

awk -v code="$exit_code" -v start="$play_start" -v last="$last_swap" -v beat="$end_beat" \
    -v rs="$rss_start" -v re="$rss_end" -v f0="$swaps_start" -v f1="$swaps_end" 'BEGIN {
    expected = beat * 60 / 145
    played = last - start
    drift = 100 * (played - expected) / expected
    frames = f1
    printf "soak: exit code %d at the end effect (beat %s)\n", code, beat
    printf "soak: %.2f s of play to the last frame before beat %s, %.2f s of music: drift %+.3f %% (goal at most 0.5 %%)\n", played, beat, expected, drift
    printf "soak: resident memory %.1f MiB one second into play, %.1f MiB at the end (%+.1f MiB)\n", rs / 1024, re / 1024, (re - rs) / 1024
    printf "soak: %d frames drawn in all, %d while playing (%.1f per second)\n", frames, f1 - f0, (f1 - f0) / (played - 1)
    exit !(code == 0 && drift <= 0.5 && drift >= -0.5)
}'
