/*
 * Times the stages of loading and prints them, but only where the renderer string names a software
 * rasterizer. LoadingReport::begin decides this once and keeps the output stream as the switch:
 * while it is null, stage returns at once. Each stage call marks the end of a piece of work, so
 * its time runs from the previous call, or from begin for the first.
 */
#include "app/LoadingReport.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// The whole loading at 1280 x 720 with the demo's own probe filtering,
// measured with llvmpipe on a two-core machine busy with other work.
constexpr int MeasuredSoftwareMinutes = 51;

std::string lowerCase(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) out += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return out;
}

double secondsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

}  // namespace

bool isSoftwareRenderer(const char* renderer) {
    if (renderer == nullptr) return false;
    const std::string name = lowerCase(renderer);
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (name.find(software) != std::string::npos) return true;
    return false;
}

void LoadingReport::begin(const char* renderer, std::FILE* out) {
    // Cleared first, so a later begin with a hardware renderer silences a report that was active.
    out_ = nullptr;
    if (!isSoftwareRenderer(renderer)) return;
    out_ = out;
    probeStages_ = 0;
    std::fprintf(out_,
                 "quorvane: OpenGL renderer %s is a software renderer: without a GPU the loading takes many minutes "
                 "(%d measured at 1280x720 on a busy 2-core machine); its stages follow here\n",
                 renderer, MeasuredSoftwareMinutes);
    std::fflush(out_);
    // Read after the note is flushed, so printing it is not charged to the first stage.
    start_ = last_ = Clock::now();
}

void LoadingReport::stage(const char* name) {
    if (out_ == nullptr) return;
    // The probes come twice: their records first, later their capture.
    const char* shown = name;
    // The counter is 0 only at the first "probes" call after begin; later ones get the second
    // label.
    if (std::strcmp(name, "probes") == 0) shown = probeStages_++ == 0 ? "probe records" : "probe capture and filtering";
    const Clock::time_point now = Clock::now();
    std::fprintf(out_, "quorvane: loaded %s in %.1f s (%.1f s in all)\n", shown, secondsBetween(last_, now),
                 secondsBetween(start_, now));
    std::fflush(out_);
    // Takes the reading already printed, not a fresh one, so the stage times add up to the total.
    last_ = now;
}
