/*
 * Matches one argument per call against the shared option names and stores the checked value in
 * the caller's ToolOptions. The assignments after each check rely on usage not returning.
 */
#include "ToolOptions.h"

#include <cstdio>
#include <cstdlib>

namespace tools {

bool takeToolOption(int argc, char** argv, int& i, ToolOptions& options, void (*usage)(const std::string& problem)) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--size" && hasValue) {
        int w = 0, h = 0;
        char tail = 0;
        // The trailing %c catches leftovers: 640x360 gives 2 conversions, 640x360p gives 3 and is
        // refused.
        if (std::sscanf(argv[++i], "%dx%d%c", &w, &h, &tail) != 2 || w < 16 || h < 9 || w > 8192 || h > 8192)
            usage("--size needs WIDTHxHEIGHT, 16x9 to 8192x8192");
        options.width = w;
        options.height = h;
        return true;
    }
    if (a == "--probe-quality" && hasValue) {
        char* end = nullptr;
        const float q = std::strtof(argv[++i], &end);
        // Stated as a negated range so that NaN, which strtof accepts, fails too.
        if (end == argv[i] || *end != '\0' || !(q > 0.0f && q <= 1.0f))
            usage("--probe-quality needs a number above 0, at most 1");
        options.probeQuality = q;
        return true;
    }
    if (a == "--no-cache") {
        options.noCache = true;
        return true;
    }
    return false;
}

}  // namespace tools
