// Long full-screen draws in loading. In software one full-screen pass of a
// ray-marched scene or of the probe filter can take seconds, and the
// window's events wait for it (on a weak GPU one long draw can also trip the
// driver's watchdog). While bands are on, every full-screen pass is drawn in
// pieces of the viewport: horizontal bands, or tiles of a band of two rows
// where even two whole rows take too long. Each piece is finished before the
// next, with the window's events taken between them (progressPoll), and its
// size follows the time the piece before took. The picture is the same:
// every pixel is shaded once, by the same program, and pieces start on even
// rows and columns so no 2 x 2 pixel quad is split. In the show bands are
// off and a pass is one draw.
#pragma once

#include <cstdint>

// Turns bands on (a bound on the time of one draw, in seconds) or off (0).
void setDrawBandSeconds(double seconds);
double drawBandSeconds();

// glRecti(x0, y0, x1, y1), in pieces of the current viewport when bands are
// on (and the caller has no scissor test of its own). firstPixels is the
// size of the first piece, for callers that can estimate the cost.
void drawRectangleInBands(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t firstPixels = 8192);

// The longest single piece drawn since bands were last turned on, and the
// time of all pieces drawn so far, in seconds (for measurements).
double longestDrawBand();
double drawBandTotalSeconds();
