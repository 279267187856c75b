/*
 * Splits a rectangle draw into scissored pieces of the viewport, from the bottom row up and from
 * left to right. Each piece is timed up to the end of glFinish, and its cost per pixel sizes the
 * next. setDrawBandSeconds sets the bound; at 0 the rectangle is one untimed draw.
 */
#include "gpu/DrawBands.h"

#include <algorithm>
#include <chrono>

#include "common/GlApi.h"
#include "common/Progress.h"

namespace {

double gBandSeconds = 0.0;
double gLongest = 0.0;
double gTotal = 0.0;

// The end of a piece from start, about length long, on an even coordinate.
int32_t pieceEnd(int32_t start, double length, int32_t limit) {
    // Capping first keeps the cast below within int32_t. From start 0, a length of 7.9 becomes 7
    // and then the even 6.
    const double capped = std::min(length, static_cast<double>(limit - start));
    int32_t end = (start + std::max(2, static_cast<int32_t>(capped))) & ~1;
    if (end <= start) end = start + 2;
    return std::min(end, limit);
}

}  // namespace

void setDrawBandSeconds(double seconds) {
    gBandSeconds = seconds > 0.0 ? seconds : 0.0;
    gLongest = 0.0;
}

double drawBandSeconds() { return gBandSeconds; }

double longestDrawBand() { return gLongest; }

double drawBandTotalSeconds() { return gTotal; }

void drawRectangleInBands(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t firstPixels) {
    if (gBandSeconds <= 0.0 || glIsEnabled(GL_SCISSOR_TEST)) {
        glRecti(x0, y0, x1, y1);
        return;
    }
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, v);
    const int32_t left = v[0], right = v[0] + v[2], bottom = v[1], top = v[1] + v[3];
    if (right <= left || top <= bottom) return;
    // Whatever was queued before belongs to no piece.
    glFinish();
    progressPoll();
    glEnable(GL_SCISSOR_TEST);
    // Pixels the next piece should hold: the first as the caller estimates,
    // then half the bound at the cost per pixel measured last.
    double pixels = std::max(4.0, static_cast<double>(firstPixels));
    const double width = static_cast<double>(right - left);
    for (int32_t y = bottom; y < top;) {
        const int32_t yEnd = pieceEnd(y, pixels / width, top);
        const double rows = static_cast<double>(yEnd - y);
        for (int32_t x = left; x < right;) {
            // A band too big for one piece is cut into tiles: 1000 pixels at width 1920 give two
            // rows, then a tile 500 wide.
            const int32_t xEnd = pieceEnd(x, rows * width <= pixels ? width : pixels / rows, right);
            glScissor(x, y, xEnd - x, yEnd - y);
            const auto start = std::chrono::steady_clock::now();
            glRecti(x0, y0, x1, y1);
            glFinish();
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            gLongest = std::max(gLongest, took);
            gTotal += took;
            const double area = static_cast<double>(xEnd - x) * rows;
            // With a bound of 0.1 s, 7680 pixels that took 0.2 s give 0.5 * 0.1 * 7680 / 0.2 =
            // 1920 pixels next.
            pixels = took > 0.0 ? 0.5 * gBandSeconds * area / took : 4.0 * width * static_cast<double>(top - bottom);
            pixels = std::max(4.0, pixels);
            x = xEnd;
            if (x < right || yEnd < top) progressPoll();
        }
        y = yEnd;
    }
    // The test was off on entry, or the early return above would have been taken.
    glDisable(GL_SCISSOR_TEST);
}
