// The front door the tools share: the options every program that draws the
// show takes the same way (--size WxH, --probe-quality Q, --no-cache), read
// by one function with the same checks and the same words for what is wrong.
#pragma once

#include <cstdint>
#include <string>

namespace tools {

struct ToolOptions {
    int32_t width;   // the picture (or the window), 16x9 to 8192x8192
    int32_t height;
    float probeQuality = 1.0f;  // scales the probe filter's sample counts; 1 is the demo's own
    bool noCache = false;       // the probes are rendered and nothing is kept
};

// Takes argv[i] if it is one of the shared options, with its value (i is left
// on the last argument taken), and returns true. Returns false, taking
// nothing, for any other argument and for a shared option whose value is
// missing. A value that does not parse is handed to usage as one line saying
// what the option needs; usage does not return.
bool takeToolOption(int argc, char** argv, int& i, ToolOptions& options, void (*usage)(const std::string& problem));

}  // namespace tools
