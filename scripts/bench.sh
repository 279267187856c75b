#!/usr/bin/env bash
# Prints one table of Quorvane's performance figures on this machine, each
# time with the plain full-screen copy at the same size as its unit
# (copy-equivalents), so figures compare across machines:
#   frame time of every effect at 640x360, 320x180 and 1280x720 (whole
#   frame, scene with its meshes, post chain; wall and CPU time), the post
#   chain pass by pass inside real frames, GL calls, glGet calls and heap
#   allocations per frame, what holds the memory at 1280x720 and 1920x1080
#   and its peak (and the peak of the demo itself, under Xvfb), the
#   timeline's CPU work per frame, and the Google Benchmark programs'
#   figures;
# then the table of the goals with each figure and whether it is met.
#   --loading adds the loading steps at 1280x720 with the demo's own probe
#   quality, twice: a first start with an empty cache folder and a second
#   start that finds it (the first takes many minutes in software).
#   --quick leaves out 1280x720 frames, the memory runs and the Google
#   Benchmark programs.
# Builds only the benchmark programs; run after ./scripts/run.sh or
# ./scripts/test.sh has configured build/.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
LOADING=0
QUICK=0
for a in "$@"; do
    case "$a" in
        --loading) LOADING=1 ;;
        --quick) QUICK=1 ;;
        *) echo "bench.sh: unknown argument $a (only --loading, --quick)" >&2; exit 2 ;;
    esac
done
cmake --build "$BUILD" -j2 --target quorvane-bench-frames quorvane-bench-timeline quorvane-bench-post >/dev/null
ROWS="$(mktemp)"
CACHE="$(mktemp -d)"
trap 'rm -rf "$ROWS" "$CACHE"' EXIT
cd "$BUILD/run"
FRAMES="$BUILD/bench/quorvane-bench-frames"
sizes="640x360 320x180"
[ "$QUICK" = 1 ] || sizes="$sizes 1280x720"
for size in $sizes; do
    echo "frames at $size ..." >&2
    # The timeline's rows once, from the first size.
    XDG_CACHE_HOME="$CACHE/frames" "$FRAMES" --size "$size" --probe-quality 0.01 |
        { if [ "$size" = 640x360 ]; then cat; else grep -v '^timeline'; fi; } >>"$ROWS"
done
if [ "$QUICK" = 0 ]; then
    for size in 1280x720 1920x1080; do
        echo "memory at $size ..." >&2
        XDG_CACHE_HOME="$CACHE/memory" "$FRAMES" --size "$size" --probe-quality 0.01 --memory-only >>"$ROWS"
    done
fi
# The demo itself (its test build, light probe filtering) under a private X
# server: its peak resident memory with the music and the window, at the
# two screen sizes, at a first start (empty probe cache) and a later one
# (the probes read from the cache the first left).
if [ "$QUICK" = 0 ] && command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    cmake --build "$BUILD" -j2 --target quorvane-e2e >/dev/null
    for size in 1280x720 1920x1080; do
        for start in first later; do
            echo "the demo's peak memory at $size, $start start ..." >&2
            mb=$(bash "$ROOT/tests/e2e/e2e.sh" memory "$BUILD/tests/e2e/quorvane-e2e" "$BUILD/run" "$size" \
                "$CACHE/demo-$size" 2>/dev/null | sed -n 's/^peak resident [0-9x]*: \([0-9]*\) MB$/\1/p')
            [ -n "$mb" ] && printf 'memory\tpeak resident, the demo %s, %s start\t%s\t0\t0\n' "$size" "$start" "$mb" >>"$ROWS"
        done
    done
fi
if [ "$LOADING" = 1 ]; then
    for start in first second; do
        echo "loading at 1280x720, probe quality 1, $start start ..." >&2
        XDG_CACHE_HOME="$CACHE/loading" "$FRAMES" --size 1280x720 --probe-quality 1 --loading-only |
            grep -E '^load' | sed "s/^load\t/load\t$start start: /" >>"$ROWS"
    done
fi
# Google Benchmark programs: their times, in ms, against the 640x360 copy.
copy640=$(awk -F'\t' '$1=="unit" && $2=="copy 640x360" {print $5; exit}' "$ROWS")
if [ "$QUICK" = 0 ]; then
    for b in quorvane-bench-timeline quorvane-bench-post; do
        echo "$b ..." >&2
        "$BUILD/bench/$b" --benchmark_format=csv 2>/dev/null | awk -F, -v copy="$copy640" -v prog="$b" '
            NR > 1 && $1 !~ /^"?name/ {
                gsub(/"/, "", $1); unit = $5; gsub(/"/, "", unit)
                f = (unit == "ns") ? 1e-6 : (unit == "us") ? 1e-3 : (unit == "ms") ? 1 : 1000
                printf "bench\t%s %s\t%.4f\t%.4f\t%s\n", prog, $1, $3 * f, $4 * f, copy }' >>"$ROWS"
    done
fi
{
    printf 'section\titem\twall ms\tCPU ms\tunit ms\tcopy-eq\n'
    awk -F'\t' '{ if ($1 == "memory") printf "%s\t%s\t%s MB\t-\t-\t-\n", $1, $2, $3;
                  else if ($1 == "count") printf "%s\t%s\t%s\t-\t-\t-\n", $1, $2, $3;
                  else printf "%s\t%s\t%.3f\t%.3f\t%.3f\t%.1f\n", $1, $2, $3, $4, $5, ($5 > 0 ? $3 / $5 : 0) }' "$ROWS"
} | column -t -s $'\t'
echo
echo "Units: frame, post and pass rows against the copy at their own size; timeline and bench rows against 640x360."
echo
# The goals: each figure, its goal and whether it is met.
awk -F'\t' '
    function ce(item,   v) { v = wall[item]; return (item in wall && unit[item] > 0) ? v / unit[item] : -1 }
    function show(name, figure, goal, limit, kind,   state) {
        if (figure < 0) { printf "%s\t-\t%s\tnot measured\n", name, goal; return }
        if (kind == "info") state = "info"
        else state = (figure <= limit) ? "met" : "not met"
        printf "%s\t%.1f\t%s\t%s\n", name, figure, goal, state
    }
    { wall[$2] = $3; unit[$2] = $5 }
    END {
        print "goal\tfigure\tgoal\tstate"
        show("median effect, 640x360 (copy-eq)", ce("median effect 640x360"), "<= 100", 100, "")
        show("slowest effect, 640x360 (copy-eq)", ce("slowest effect 640x360"), "<= 250", 250, "")
        show("post chain, slowest effect, 640x360 (copy-eq)", ce("slowest post chain 640x360"), "<= 60", 60, "")
        show("post chain, median effect, 640x360 (copy-eq)", ce("median effect'"'"'s post chain 640x360"), "<= 60", 60, "")
        for (i = 1; i <= 2; ++i) {
            s = (i == 1) ? "320x180" : "1280x720"
            show("median effect, " s " (copy-eq)", ce("median effect " s), "info", 0, "info")
            show("slowest effect, " s " (copy-eq)", ce("slowest effect " s), "info", 0, "info")
            show("post chain, slowest effect, " s " (copy-eq)", ce("slowest post chain " s), "info", 0, "info")
        }
        first = ("first start: total 1280x720" in wall) ? wall["first start: total 1280x720"] / 1000 : -1
        second = ("second start: total 1280x720" in wall) ? wall["second start: total 1280x720"] / 1000 : -1
        floor = ("first start: probe filter floor 1280x720" in wall) ? wall["first start: probe filter floor 1280x720"] / 1000 : -1
        if (first >= 0 && floor > 0) show("loading, first start / probe filter floor", first / floor, "<= 1.15", 1.15, "")
        else show("loading, first start (s)", first, "<= 1.15 x probe filter floor", 0, "info")
        show("loading, second start, 1280x720 (s)", second, "< 30", 29.999, "")
        # The figure of the demo itself where it could be measured, else
        # that of the frame benchmark (which holds no music and no window).
        for (i = 1; i <= 2; ++i) {
            s = (i == 1) ? "1280x720" : "1920x1080"
            for (j = 1; j <= 2; ++j) {
                start = (j == 1) ? "first" : "later"
                d = "peak resident, the demo " s ", " start " start"
                m = (d in wall) ? wall[d] : (j == 1 && "peak resident " s in wall) ? wall["peak resident " s] : -1
                show("peak memory, " s ", " start " start (MB)", m, (i == 1) ? "<= 450" : "<= 600", (i == 1) ? 450 : 600, "")
            }
        }
        show("GL calls per frame, median effect, 640x360", ("GL calls per frame, median effect 640x360" in wall) ? wall["GL calls per frame, median effect 640x360"] : -1, "info", 0, "info")
        show("glGet calls per frame, 640x360", ("glGet calls per frame, most 640x360" in wall) ? wall["glGet calls per frame, most 640x360"] : -1, "0", 0, "")
        show("heap allocations per steady frame, 640x360", ("heap allocations per frame, most 640x360" in wall) ? wall["heap allocations per frame, most 640x360"] : -1, "0", 0, "")
    }' "$ROWS" | column -t -s $'\t'
