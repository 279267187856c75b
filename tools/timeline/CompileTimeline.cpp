// Build step: compiles the timeline sources into the linked-in project data.
// Usage: compile-timeline OUTPUT.cpp SOURCE.toml...
#include <cstdio>

#include "TimelineCompiler.h"

// Exit status 2 means bad usage, 1 a source that does not compile or an output that cannot be
// written, 0 success. All sources compile together as one project, and nothing is written unless
// that succeeds.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: compile-timeline OUTPUT.cpp SOURCE.toml...\n");
        return 2;
    }
    std::vector<std::string> sources(argv + 2, argv + argc);
    timeline_compiler::Result result;
    const bool compiled = timeline_compiler::compileFiles(sources, result);
    // Printed before the result is looked at, so warnings gathered ahead of an error still reach
    // the user.
    for (const std::string& warning : result.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
    if (!compiled) {
        std::fprintf(stderr, "%s\n", result.error.c_str());
        return 1;
    }
    platform::catchInterrupts("compile-timeline");
    std::string error;
    if (!encoder::writeSource(result.data, argv[1], "tools/timeline/CompileTimeline.cpp from the timeline sources",
                              &error)) {
        std::fprintf(stderr, "compile-timeline: error: %s\n", error.c_str());
        return 1;
    }
    std::printf("timeline: %s\n", encoder::sizeReport(result.data).c_str());
    return 0;
}
