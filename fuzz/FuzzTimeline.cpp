// The timeline compiler from TOML text to the project arrays: any text gives
// either data or one error line, and data it gives is data the reader takes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "StandInKinds.h"
#include "TimelineCompiler.h"
#include "timeline/Effect.h"
#include "timeline/ProjectReader.h"
#include "timeline/Timeline.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    registerEffectKinds(standInKinds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    timeline_compiler::Result result;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!timeline_compiler::compileSources({{"fuzz.toml", text}}, result)) {
        if (result.error.empty() || result.error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    const char* problem = nullptr;
    if (!parseProjectArrays(result.data.ints.data(), result.data.ints.size(), result.data.floats.data(),
                            result.data.floats.size(), &problem)) {
        std::fprintf(stderr, "compiled data the reader refuses: %s\n", problem);
        std::abort();
    }
    clearTimeline();
    return 0;
}
