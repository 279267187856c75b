#!/usr/bin/env bash
# Builds what the demo needs (the demo, the capture tool, the studio and the content,
# not the tests or benchmarks) and runs the demo from its run folder.
# Without a display it says so and renders a preview with the capture tool
# instead: a contact sheet of the visible effects, their stills and a
# video of the opening with its music, small and with a quick probe filter,
# into build/preview/.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build_all quorvane quorvane-capture quorvane-studio assets
cd "$RUN_DIR"

has_display() {
    [ -n "${WAYLAND_DISPLAY:-}" ] && return 0
    [ -n "${DISPLAY:-}" ] || return 1
    # An X display that does not answer is no display.
    ! command -v xdpyinfo >/dev/null 2>&1 || xdpyinfo >/dev/null 2>&1
}

if ! has_display; then
    PREVIEW="$BUILD/preview"
    echo "No display here (DISPLAY and WAYLAND_DISPLAY unset, or the X server does not answer)."
    echo "Rendering a preview into $PREVIEW instead (63 s measured on a busy 15-core machine without a GPU:"
    echo "37 s loading, 19 s the stills, 7 s the video; several times that on fewer cores):"
    echo "  contact-sheet.png  every visible effect (all but the end) at the middle of its window, with number and beats"
    echo "  stills/            the same stills at 320x180, named NN-beat-B.png (effect number, beat)"
    echo "  opening.mp4        beats 0 to 16 at 24 fps (159 frames) with the music"
    exec ./quorvane-capture --every-effect --out "$PREVIEW/stills" --contact-sheet "$PREVIEW/contact-sheet.png" \
        --from 0 --to 16 --fps 24 --video "$PREVIEW/opening.mp4" --size 320x180 --probe-quality 0.02
fi
exec ./quorvane
