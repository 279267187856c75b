#!/usr/bin/env bash
# Prints one table of Quorvane's performance figures on this machine, each
# with the plain full-screen copy at the same size as its unit
# (copy-equivalents), so figures compare across machines:
#   frame time of every effect at 640x360 and 320x180 (whole frame, scene
#   with its meshes, post chain; wall and CPU time), the timeline's CPU work
#   per frame, and the Google Benchmark programs' figures.
#   --loading adds the loading steps and the peak memory at 1280x720 with
#   the demo's own probe quality (about a quarter of an hour in software).
# Builds only the benchmark programs; run after ./scripts/run.sh or
# ./scripts/test.sh has configured build/.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
LOADING=0
for a in "$@"; do
    case "$a" in
        --loading) LOADING=1 ;;
        *) echo "bench.sh: unknown argument $a (only --loading)" >&2; exit 2 ;;
    esac
done
cmake --build "$BUILD" -j2 --target quorvane-bench-frames quorvane-bench-timeline quorvane-bench-post >/dev/null
ROWS="$(mktemp)"
trap 'rm -f "$ROWS"' EXIT
cd "$BUILD/run"
for size in 640x360 320x180; do
    echo "frames at $size ..." >&2
    # The timeline's rows once, from the first size.
    "$BUILD/bench/quorvane-bench-frames" --size "$size" --probe-quality 0.01 |
        { if [ "$size" = 640x360 ]; then cat; else grep -v '^timeline'; fi; } >>"$ROWS"
done
if [ "$LOADING" = 1 ]; then
    echo "loading at 1280x720, probe quality 1 ..." >&2
    "$BUILD/bench/quorvane-bench-frames" --size 1280x720 --probe-quality 1 --loading | grep -E '^(load|memory|unit)' >>"$ROWS"
fi
# Google Benchmark programs: their times, in ms, against the 640x360 copy.
copy640=$(awk -F'\t' '$1=="unit" && $2=="copy 640x360" {print $5; exit}' "$ROWS")
for b in quorvane-bench-timeline quorvane-bench-post; do
    echo "$b ..." >&2
    "$BUILD/bench/$b" --benchmark_format=csv 2>/dev/null | awk -F, -v copy="$copy640" -v prog="$b" '
        NR > 1 && $1 !~ /^"?name/ {
            gsub(/"/, "", $1); unit = $5; gsub(/"/, "", unit)
            f = (unit == "ns") ? 1e-6 : (unit == "us") ? 1e-3 : (unit == "ms") ? 1 : 1000
            printf "bench\t%s %s\t%.4f\t%.4f\t%s\n", prog, $1, $3 * f, $4 * f, copy }' >>"$ROWS"
done
{
    printf 'section\titem\twall ms\tCPU ms\tunit ms\tcopy-eq\n'
    awk -F'\t' '{ if ($1 == "memory") printf "%s\t%s\t%s MB\t-\t-\t-\n", $1, $2, $3;
                  else printf "%s\t%s\t%.3f\t%.3f\t%.3f\t%.1f\n", $1, $2, $3, $4, $5, ($5 > 0 ? $3 / $5 : 0) }' "$ROWS"
} | column -t -s $'\t'
echo
echo "Goals: median effect <= 100 copy-eq at 640x360 and none above 250; loading <= 1.15 x the probe filter's floor;"
echo "peak memory <= 450 MB. Units: frame rows against the copy at their own size; timeline and bench rows against 640x360."
