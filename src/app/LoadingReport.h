// On a software OpenGL renderer the loading can take many minutes while the
// screen shows only the bar. There the demo says on stderr that it is a
// software renderer, reports each loading stage with its time as it
// finishes and, when the probes are rendered rather than read from the
// cache, says before that stage that it takes many minutes; the picture is
// the same either way.
#pragma once

#include <chrono>
#include <cstdio>

// True for Mesa's software renderers (llvmpipe, softpipe, swrast), by the
// OpenGL renderer string.
bool isSoftwareRenderer(const char* renderer);

class LoadingReport {
public:
    // Prints the note about the renderer when it is a software one; only
    // then do the stages report.
    void begin(const char* renderer, std::FILE* out = stderr);
    // The stage just finished, with its time and the time since begin;
    // "probe rendering" is the note before the probes are rendered.
    void stage(const char* name);
    bool active() const { return out_ != nullptr; }

private:
    using Clock = std::chrono::steady_clock;
    std::FILE* out_ = nullptr;
    Clock::time_point start_;
    Clock::time_point last_;
    int probeStages_ = 0;
    int probeCount_ = 5;
};
