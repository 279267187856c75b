#!/usr/bin/env bash
# The studio in a window under a private X server, driven as a director
# would: on a scratch copy of the sources, paused at beat 296, C takes the
# camera, W held for a second flies it forward, K keys it. The timeline
# file then differs from the original only in camera keys lines of the
# effect under the playhead, still compiles, and the picture shows the new
# framing; Ctrl+Z puts the file back byte for byte.
#
#   studio-e2e.sh STUDIO COMPILE_TIMELINE RUN_DIR SOURCE_DIR
set -u

studio=$1
compiler=$2
rundir=$3
source=$4

work=$(mktemp -d)
xvfb_pid=""
studio_pid=""

cleanup() {
    [ -n "$studio_pid" ] && kill -9 "$studio_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAIL: $*" >&2
    if [ -s "$work/err" ]; then
        echo "--- studio stderr:" >&2
        tail -n 30 "$work/err" >&2
    fi
    exit 1
}

for tool in Xvfb xdotool compare convert; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

# The scratch sources: what the studio watches and reads.
scratch=$work/source
mkdir -p "$scratch/src/content" "$scratch/tools/assets"
cp -r "$source/shaders" "$scratch/"
cp -r "$source/src/content/timeline" "$scratch/src/content/"
cp -r "$source/tools/assets/music" "$scratch/tools/assets/"
timeline=$scratch/src/content/timeline
cp "$timeline/effects.toml" "$work/original.toml"

Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"

(cd "$rundir" && XDG_CACHE_HOME="$work/cache" SDL_AUDIODRIVER=dummy \
    exec "$studio" --size 640x360 --probe-quality 0.01 --beat 296 --paused --source "$scratch") \
    >"$work/out" 2>"$work/err" &
studio_pid=$!

# Up once the first timeline report is in (after the loading).
for _ in $(seq 600); do
    grep -q "timeline: reloaded" "$work/err" && break
    kill -0 "$studio_pid" 2>/dev/null || fail "the studio ended while loading"
    sleep 0.5
done
grep -q "timeline: reloaded" "$work/err" || fail "the studio did not start within 5 minutes"
window=$(xdotool search --name "Quorvane studio" | head -n1)
[ -n "$window" ] || fail "no studio window"
# No window manager: the window gets the keyboard only when told.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"

# difference A B: the pictures' root mean square difference, 0 to 1.
difference() {
    compare -metric RMSE "$work/$1.png" "$work/$2.png" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'
}

# shot NAME: the window's picture below the panels at the top (in a PNG),
# once the paused picture has settled and is held (two looks agree).
shot() {
    import -window "$window" "$work/$1-full.png" || fail "cannot read the window"
    convert "$work/$1-full.png" -crop 640x240+0+120 +repage "$work/$1.png"
    for _ in $(seq 60); do
        sleep 0.5
        import -window "$window" "$work/again-full.png" || fail "cannot read the window"
        convert "$work/again-full.png" -crop 640x240+0+120 +repage "$work/again.png"
        [ "$(difference "$1" again)" = "0" ] && return
        mv "$work/again.png" "$work/$1.png"
    done
    fail "the picture did not settle in 30 s"
}

shot before
xdotool key c
sleep 0.5
xdotool keydown w
sleep 1
xdotool keyup w
shot flown
xdotool key k
for _ in $(seq 40); do
    grep -q "keyed camera:" "$work/err" && break
    sleep 0.25
done
# "keyed camera: NAME +8 (beat 296), effects.toml:LINE": the effect under the
# playhead, the key clip-relative on the 1/8 beat grid.
confirmation=$(grep -o 'keyed camera: .* +8 (beat 296), effects.toml:[0-9]*' "$work/err" | head -n1)
[ -n "$confirmation" ] || fail "no confirmation of the key: $(grep -E 'keyed|not keyed' "$work/err")"
effect_name=$(echo "$confirmation" | sed 's/^keyed camera: \(.*\) +8 (beat 296).*/\1/')
xdotool key c  # the camera back to the timeline, which now holds the key
for _ in $(seq 40); do
    [ "$(grep -c 'timeline: reloaded' "$work/err")" -ge 2 ] && break
    sleep 0.25
done
shot keyed

# Only camera keys lines of the effect under the playhead changed.
effect_start=$(grep -n -F "name = \"$effect_name\"" "$work/original.toml" | head -n1 | cut -d: -f1)
[ -n "$effect_start" ] || fail "no effect named '$effect_name' in effects.toml"
effect_end=$(awk -v s="$effect_start" 'NR > s && /^\[\[effect\]\]/ { print NR; exit }' "$work/original.toml")
[ -n "$effect_end" ] || effect_end=$(($(wc -l <"$work/original.toml") + 1))
changes=$(diff "$work/original.toml" "$timeline/effects.toml" | grep -E '^[0-9]')
[ -n "$changes" ] || fail "the file did not change"
for hunk in $changes; do
    [[ $hunk =~ ^([0-9]+)c([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ] ||
        fail "not a change of single lines in place: $hunk"
    line=${BASH_REMATCH[1]}
    [ "$line" -gt "$effect_start" ] && [ "$line" -lt "$effect_end" ] || fail "line $line is outside the effect"
    sed -n "${line}p" "$timeline/effects.toml" | grep -qE '^ *keys = \[' || fail "line $line is not a keys line"
    sed -n "$((line - 1))p" "$work/original.toml" | grep -qE '^ *param = "camera\.(position|forward|up|fov)"' ||
        fail "line $line is not the keys of a camera track"
done
"$compiler" "$work/data.cpp" $(sed -n 's/.*TIMELINE_SOURCES\(.*\))/\1/p' "$timeline/sources.cmake" |
    tr ' ' '\n' | grep . | sed "s|^|$timeline/|") >"$work/compile.log" 2>&1 ||
    fail "the keyed timeline does not compile: $(cat "$work/compile.log")"

# The new framing is the one flown, and not the old one.
moved=$(difference before keyed)
same=$(difference flown keyed)
awk -v m="$moved" -v s="$same" 'BEGIN { exit !(m > 0.03 && s < m / 3) }' ||
    fail "the picture does not show the new framing (before/keyed $moved, flown/keyed $same)"

xdotool key ctrl+z
for _ in $(seq 40); do
    grep -q "undone:" "$work/err" && break
    sleep 0.25
done
cmp -s "$work/original.toml" "$timeline/effects.toml" || fail "Ctrl+Z did not restore the file byte for byte"
for _ in $(seq 40); do
    [ "$(grep -c 'timeline: reloaded' "$work/err")" -ge 3 ] && break
    sleep 0.25
done
shot undone
back=$(difference before undone)
awk -v b="$back" -v m="$moved" 'BEGIN { exit !(b < m / 3) }' || fail "the old framing is not back ($back, moved $moved)"
[ -z "$(ls -A "$timeline" | grep -v -E '^(accents|effects|looks)\.toml$|^sources\.cmake$')" ] ||
    fail "files left beside the sources: $(ls -A "$timeline")"

xdotool key Escape
for _ in $(seq 40); do
    kill -0 "$studio_pid" 2>/dev/null || break
    sleep 0.25
done
kill -0 "$studio_pid" 2>/dev/null && fail "Escape did not end the studio"
wait "$studio_pid"
studio_pid=""
echo "studio e2e: framing moved $moved, flown vs keyed $same, undone vs before $back"
