#include "gpu/DrawBands.h"

#include <algorithm>
#include <chrono>

#include "common/GlApi.h"
#include "common/Progress.h"

namespace {

double gBandSeconds = 0.0;
double gLongest = 0.0;
double gTotal = 0.0;

constexpr int32_t MaxRows = 4096;

}  // namespace

void setDrawBandSeconds(double seconds) {
    gBandSeconds = seconds > 0.0 ? seconds : 0.0;
    gLongest = 0.0;
}

double drawBandSeconds() { return gBandSeconds; }

double longestDrawBand() { return gLongest; }

double drawBandTotalSeconds() { return gTotal; }

void drawRectangleInBands(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t firstRows) {
    if (gBandSeconds <= 0.0 || glIsEnabled(GL_SCISSOR_TEST)) {
        glRecti(x0, y0, x1, y1);
        return;
    }
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, v);
    // Whatever was queued before belongs to no band.
    glFinish();
    progressPoll();
    glEnable(GL_SCISSOR_TEST);
    const int32_t top = v[1] + v[3];
    int32_t rows = std::max(2, firstRows);
    for (int32_t y = v[1]; y < top;) {
        // Bands end on even rows of the surface.
        int32_t end = std::min(top, (y + rows) & ~1);
        if (end <= y) end = std::min(top, y + 2);
        glScissor(v[0], y, v[2], end - y);
        const auto start = std::chrono::steady_clock::now();
        glRecti(x0, y0, x1, y1);
        glFinish();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        gLongest = std::max(gLongest, took);
        gTotal += took;
        // The next band aims at half the bound.
        const double perRow = took / static_cast<double>(end - y);
        const double wanted = perRow > 0.0 ? 0.5 * gBandSeconds / perRow : static_cast<double>(MaxRows);
        rows = std::max(2, static_cast<int32_t>(std::min(wanted, static_cast<double>(MaxRows))));
        y = end;
        if (y < top) progressPoll();
    }
    glDisable(GL_SCISSOR_TEST);
}
