#!/usr/bin/env bash
# Renders the middle still of every effect at two sizes, scales the larger
# down to the smaller with a box filter (each small pixel the mean of the
# large pixels it covers) and prints the RMSE of each pair in 8-bit levels,
# the mean and the largest. A picture that follows the height (every blur
# radius, splat, star and line in picture units) compares at a few levels
# whatever the two sizes; a size written in pixels somewhere shows as an
# effect far above the rest.
#
#   scripts/compare-sizes.sh [--small WxH] [--large WxH] [--effects LIST]
#                            [--probe-quality Q] [--limit L] [--at WxH]
#                            [--keep DIR] [--capture PATH] [--run-dir DIR]
#
# Defaults: 640x360 against 1920x1080, every effect, probe quality 0.01,
# the capture tool and run folder of build/run. --effects takes the
# capture's list (6,17-19). --at WxH scales both stills down to that size
# before comparing them: what a size-dependent constant changes (a blur's
# width, a threshold's reach) spreads over large areas and stays, while a
# small picture's aliasing, which no scaling of a larger one reproduces,
# mostly averages out. --keep DIR leaves the stills in DIR/small,
# DIR/large and DIR/scaled. Exits 1 when LIMIT (levels) is given and some
# effect exceeds it, or when a still is missing.
#
# The film grain is drawn per grain cell with its own random value, which
# no two sizes share: it adds about a level to every figure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/rmse-table.sh"
here=$(cd "$(dirname "$0")" && pwd)
small=640x360 large=1920x1080 effects="" quality=0.01 limit="" keep="" at=""
capture="$here/../build/run/quorvane-capture" rundir=""
usage() {
    echo "usage: scripts/compare-sizes.sh [--small WxH] [--large WxH] [--effects LIST] [--probe-quality Q]" >&2
    echo "                                [--limit L] [--at WxH] [--keep DIR] [--capture PATH] [--run-dir DIR]" >&2
    exit 2
}
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || usage
    case $1 in
        --small) small=$2 ;;
        --large) large=$2 ;;
        --effects) effects=$2 ;;
        --probe-quality) quality=$2 ;;
        --limit) limit=$2 ;;
        --at) at=$2 ;;
        --keep) keep=$2 ;;
        --capture) capture=$2 ;;
        --run-dir) rundir=$2 ;;
        *) usage ;;
    esac
    shift 2
done
[ -n "$at" ] || at=$small
for size in "$small" "$large" "$at"; do
    [[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "compare-sizes.sh: a size is WIDTHxHEIGHT (got '$size')" >&2; exit 2; }
done
[ "${small%x*}" -lt "${large%x*}" ] || { echo "compare-sizes.sh: --small must be narrower than --large" >&2; exit 2; }
[ "${at%x*}" -le "${small%x*}" ] || { echo "compare-sizes.sh: --at must be no wider than --small" >&2; exit 2; }
command -v compare >/dev/null && command -v convert >/dev/null ||
    { echo "compare-sizes.sh: needs ImageMagick's convert and compare (Debian package imagemagick)" >&2; exit 2; }
[ -x "$capture" ] || { echo "compare-sizes.sh: no capture tool at $capture (build it, or give --capture)" >&2; exit 2; }
capture=$(cd "$(dirname "$capture")" && pwd)/$(basename "$capture")
[ -n "$rundir" ] || rundir=$(dirname "$capture")

if [ -n "$keep" ]; then
    work=$keep
    rm -rf "$work/small" "$work/large" "$work/scaled"
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
work=$(cd "$work" && pwd)
mkdir -p "$work/small" "$work/large" "$work/scaled"

# Both sizes at once: the loading is mostly on one thread.
selection=()
[ -z "$effects" ] || selection=(--effects "$effects")
render() {  # size, folder
    (cd "$rundir" && "$capture" --every-effect "${selection[@]}" --probe-quality "$quality" --size "$1" \
        --out "$work/$2") >"$work/$2.log" 2>&1
}
render "$small" small & smallJob=$!
render "$large" large & largeJob=$!
status=0
wait "$smallJob" || { echo "compare-sizes.sh: the capture at $small failed:" >&2; tail -n 5 "$work/small.log" >&2; status=1; }
wait "$largeJob" || { echo "compare-sizes.sh: the capture at $large failed:" >&2; tail -n 5 "$work/large.log" >&2; status=1; }
[ "$status" -eq 0 ] || exit 1

shopt -s nullglob
files=("$work/large"/*.png)
[ ${#files[@]} -gt 0 ] || { echo "compare-sizes.sh: the capture wrote no stills" >&2; exit 1; }
if [ "$at" = "$small" ]; then
    printf '%-24s %8s   (%s scaled to %s)\n' still RMSE "$large" "$small"
else
    printf '%-24s %8s   (%s and %s scaled to %s)\n' still RMSE "$large" "$small" "$at"
fi
count=0 sum=0 max=0
for f in "${files[@]}"; do
    name=$(basename "$f")
    if [ ! -f "$work/small/$name" ]; then
        printf '%-24s %8s\n' "$name" missing
        status=1
        continue
    fi
    # -scale averages the pixels each small pixel covers (a box filter).
    convert "$f" -scale "${small}!" "$work/scaled/$name"
    if [ "$at" != "$small" ]; then
        convert "$work/scaled/$name" -scale "${at}!" "$work/scaled/at-$name"
        convert "$work/small/$name" -scale "${at}!" "$work/scaled/small-at-$name"
        rmse_row 24 "$name" "$work/scaled/at-$name" "$work/scaled/small-at-$name"
    else
        rmse_row 24 "$name" "$work/scaled/$name" "$work/small/$name"
    fi
done
rmse_summary effects
exit $status
