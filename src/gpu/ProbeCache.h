// The filtered environment probes on disk. Capturing and filtering the
// probes is by far the longest part of loading (many minutes in software),
// and its result depends only on things that stay the same from one start
// to the next on a machine. After the first start the probes' levels are
// kept in one file in the user's cache folder; a later start reads them
// instead of rendering, as long as every input they depend on is unchanged.
//
// The file is trusted only when whole: its size, its header and a checksum
// of every probe's texels must match, and its key must be the one the
// running program computes. Anything else (a damaged, cut short, foreign or
// outdated file) is ignored, and the probes are rendered and written again.
// Writing goes to a temporary file that replaces the old one at the end, and
// a write that fails (read-only folder, full disk) only means no cache;
// temporary files that an interrupted write left are removed at a later
// start.
//
// Checksums and the key are 64-bit FNV-1a hashes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/GrowArray.h"

struct EnvProbe;

// False turns the cache off: the probes are always rendered and nothing is
// read or written (the tools' --no-cache).
extern bool probeCacheEnabled;

// 64-bit FNV-1a, fed piece by piece.
struct Fnv1a64 {
    uint64_t value = 0xcbf29ce484222325ull;
    void add(const void* bytes, std::size_t count);
    void addText(const char* text);  // the text and its end
    template <typename T>
    void addValue(const T& v) {
        add(&v, sizeof v);
    }
};

// Everything the filtered probes depend on, each part hashed. Not which
// program asks: the demo, the capture tool and the studio draw the probes
// with the same code and share one file per quality.
struct ProbeCacheInputs {
    uint64_t renderCode = 0;    // the rendering code's version (its sources, compiler and flags)
    uint64_t programTexts = 0;  // the GLSL texts and the program table
    uint64_t timeline = 0;      // effects, clips, tracks, keys, parameters
    uint64_t probeTable = 0;    // every probe's beat and position
    uint64_t assetFiles = 0;    // the meshes and images the scenes draw with
    float quality = 1.0f;       // the filter's sample scale
    int32_t faceSizes[11] = {};
    std::string glRenderer;
    std::string glVersion;
};

// The inputs of the running program: its demo state, its probes, the
// current OpenGL context.
ProbeCacheInputs currentProbeCacheInputs();

// The key a cache file must carry to be used for these inputs.
uint64_t probeCacheKey(const ProbeCacheInputs& inputs);

// The file in folder for probes filtered at this quality (one file per
// quality, so quick previews do not push out the demo's own).
std::filesystem::path probeCacheFile(const std::filesystem::path& folder, float quality);

// Fills the probes' levels from file when it is whole and carries key and
// the probes' count and face sizes; false otherwise, with *reason saying
// why (the probes' levels may then hold anything: render them again).
bool loadProbeCache(const std::filesystem::path& file, uint64_t key, const GrowArray<EnvProbe*>& probes,
                    std::string* reason = nullptr);

// Writes the probes' levels to file under key (creating its folder). False,
// with *reason, when that could not be done; file is then as it was before.
bool storeProbeCache(const std::filesystem::path& file, uint64_t key, const GrowArray<EnvProbe*>& probes,
                     std::string* reason = nullptr);

// Removes what interrupted writes left in folder: the temporary files of
// probe caches (name.part-N) that nobody has written to for PartAgeMinutes,
// which no running program is still writing. Returns how many went.
inline constexpr int PartAgeMinutes = 10;
int removeLeftoverParts(const std::filesystem::path& folder);

// Whether a start would most likely read its probes rather than render
// them: the cache is on and a whole-looking file for this quality lies in
// the cache folder (its key is only known once the timeline is loaded).
// The loading plans its bar by this.
bool probeCacheLikelyUsed();

enum class ProbeSource { Cache, Rendered };

// The loading sequence's probe step: every probe of the demo state from the
// cache when it holds them, else rendered (renderProbes) and then stored.
// One progress step per probe either way; the loading's bar is told what
// the probe steps weigh. A cache not used says why in one line on stderr;
// beforeRendering, when given, runs just before the probes are rendered.
ProbeSource loadOrRenderProbes(void (*beforeRendering)() = nullptr);
