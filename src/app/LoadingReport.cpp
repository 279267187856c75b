/*
 * Prints timed progress lines for the loading, but only when the renderer string names a software
 * renderer. begin makes that choice and starts the clocks; each finished stage then prints the
 * time since the previous one and since begin. Until begin accepts a renderer, out_ is null and
 * stage returns at once.
 */
#include "app/LoadingReport.h"

#include <cctype>
#include <cstring>
#include <string>

#include "gpu/EnvProbes.h"

namespace {


// std::tolower is undefined for negative values, which a plain char can hold, hence the step
// through unsigned char.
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
    // Cleared first, so that a second begin with a hardware renderer also silences the stages.
    out_ = nullptr;
    if (!isSoftwareRenderer(renderer)) return;
    out_ = out;
    probeStages_ = 0;
    std::fprintf(out_, "quorvane: OpenGL renderer %s is a software renderer; the loading's stages follow here\n",
                 renderer);
    std::fflush(out_);
    start_ = last_ = Clock::now();
}

void LoadingReport::stage(const char* name) {
    if (out_ == nullptr) return;
    if (std::strcmp(name, "probe rendering") == 0) {
        // The estimate is scaled by probeCount_; from 120 s up it is printed in minutes, so 300 s
        // reads as "about 5".
        const double seconds = softwareSecondsFor(probeRenderWork()) * probeCount_;
        if (seconds >= 120.0)
            std::fprintf(out_,
                         "quorvane: the probes are rendered now: without a GPU that takes many minutes (about %.0f "
                         "with llvmpipe on 15 cores, longer on fewer); the next start reads them from the cache\n",
                         seconds / 60.0);
        else
            std::fprintf(out_,
                         "quorvane: the probes are rendered now (about %.0f s with llvmpipe on 15 cores); the next "
                         "start reads them from the cache\n",
                         seconds);
        std::fflush(out_);
        // The note ends no stage: last_ stays as it was, so the next line's time also covers the
        // work before the note.
        return;
    }
    // The probes come twice: their records first, later their capture.
    const char* shown = name;
    if (std::strcmp(name, "probes") == 0) shown = probeStages_++ == 0 ? "probe records" : "probe capture and filtering";
    const Clock::time_point now = Clock::now();
    std::fprintf(out_, "quorvane: loaded %s in %.1f s (%.1f s in all)\n", shown, secondsBetween(last_, now),
                 secondsBetween(start_, now));
    std::fflush(out_);
    last_ = now;
}
