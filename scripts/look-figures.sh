#!/usr/bin/env bash
# Prints, for every still in a folder (as the capture tool writes them with
# --every-effect or --beat), the share of pixels clipped to white, the share
# of near-black pixels and the mean brightness, so that a review of the show
# can say which frames blow out or sit empty.
#
#   scripts/look-figures.sh DIR
#
# White: every channel at 250 or above. Black: luma below 8 of 255 (the
# cinema bars of the intro and outro count as black).
set -euo pipefail
dir=${1:?usage: look-figures.sh DIR}
command -v convert >/dev/null || { echo "look-figures: ImageMagick's convert is missing" >&2; exit 1; }
printf '%-28s %8s %8s %8s\n' still white% black% mean
for f in "$dir"/*.png; do
    read -r white black mean < <(convert "$f" -colorspace sRGB \
        \( +clone -channel RGB -threshold 97.9% -separate -evaluate-sequence min \) \
        \( -clone 0 -colorspace Gray -threshold 3.1% -negate \) \
        \( -clone 0 -colorspace Gray \) \
        -delete 0 -format '%[fx:mean*100] ' info:; echo)
    printf '%-28s %8.2f %8.2f %8.1f\n' "$(basename "$f")" "$white" "$black" "$(echo "$mean * 2.55" | bc -l)"
done
