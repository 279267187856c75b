#!/usr/bin/env bash
# Compares two folders of stills written by quorvane-capture (--every-effect
# --out DIR, or --beat ... --out DIR) file by file and prints the RMSE of
# each pair in 8-bit levels (0 = identical, 255 = black against white), the
# largest and the mean. The capture is deterministic (the grain follows the
# frame counter), so unchanged pictures compare at 0; a few levels is the
# grain of a different history, more is a visible change.
#
#   scripts/compare-stills.sh BEFORE_DIR AFTER_DIR [LIMIT]
#
# Exits 1 when a file is missing from AFTER or a pair differs in size, and
# when LIMIT (levels) is given and some pair exceeds it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/rmse-table.sh"
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: scripts/compare-stills.sh BEFORE_DIR AFTER_DIR [LIMIT]" >&2
    exit 2
fi
before=$1 after=$2 limit=${3:-}
command -v compare >/dev/null || { echo "compare-stills.sh: needs ImageMagick's compare (Debian package imagemagick)" >&2; exit 2; }
status=0 count=0 sum=0 max=0
shopt -s nullglob
files=("$before"/*.png)
[ ${#files[@]} -gt 0 ] || { echo "compare-stills.sh: no .png files in $before" >&2; exit 2; }
printf '%-28s %8s\n' still "RMSE"
for f in "${files[@]}"; do
    name=$(basename "$f")
    if [ ! -f "$after/$name" ]; then
        printf '%-28s %8s\n' "$name" missing
        status=1
        continue
    fi
    rmse_row 28 "$name" "$f" "$after/$name"
done
rmse_summary stills
exit $status
