/*
 * Keeps the filtered probe levels in a file in the user's cache folder, so that a later start with
 * the same inputs uploads them instead of capturing and filtering again. loadOrRenderProbes hashes
 * the inputs into a key, tries the file under that key, and on a refusal clears the levels,
 * renders and stores. The key is read from the demo state and the GL strings, so effects, textures
 * and probes must be set up and a context current before the call. Loading and storing share one
 * header layout, whose writer, reader and size function must change together.
 */
#include "gpu/ProbeCache.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>
#include <typeinfo>
#include <vector>

#include "assets/ImageTexture.h"
#include "assets/ObjMesh.h"
#include "common/GlApi.h"
#include "common/Progress.h"
#include "gpu/EnvProbes.h"
#include "gpu/Programs.h"
#include "gpu/RenderCodeVersion.h"
#include "platform/Platform.h"
#include "timeline/Effect.h"
#include "timeline/Timeline.h"

// When false, no cache file is read or written: loadOrRenderProbes goes straight to rendering and
// probeCacheLikelyUsed answers false.
bool probeCacheEnabled = true;

namespace {

namespace fs = std::filesystem;

// File layout, native byte order (a machine of the other order reads a
// version it does not know):
//   "QVPROBES", u32 version, u32 probe count, u64 key, u32 level count,
//   u32 face size per level, u64 bytes per probe, u64 checksum per probe,
//   u64 checksum of the header before it; then each probe's levels as
//   readProbeLevels gives them.
constexpr char Magic[8] = {'Q', 'V', 'P', 'R', 'O', 'B', 'E', 'S'};
// Raise this when the header's fields or the texel layout change. With the bytes swapped, 1 reads
// as 16777216, which is how a file of the other byte order is refused.
constexpr uint32_t FormatVersion = 1;
// Load and store both refuse a larger count, which keeps the header at 600 bytes or less.
constexpr uint32_t MaxProbes = 64;
// A cache file's temporary name while it is written: the file's own name
// and this, then a number.
constexpr const char* PartSuffix = ".part-";
// Changes whenever what a capture draws changes in a way no other input
// shows.
constexpr uint32_t KeyVersion = 2;

// Must equal the size of what makeHeader writes: the loader takes the last 8 of these bytes as the
// header checksum and expects texels right after. With 11 levels and 5 probes: 28 + 44 + 8 + 40 +
// 8 = 128 bytes.
std::size_t headerBytes(uint32_t probeCount) {
    return sizeof Magic + 4 + 4 + 8 + 4 + 4 * ProbeLevelCount + 8 + 8 * static_cast<std::size_t>(probeCount) + 8;
}

// Appends the bytes of each value without padding. The argument's type decides the width in the
// file, hence the casts to uint32_t in makeHeader.
struct Writer {
    std::vector<unsigned char> bytes;
    template <typename T>
    void put(const T& v) {
        const auto* p = reinterpret_cast<const unsigned char*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof v);
    }
};

// Counterpart of Writer: the take calls must follow the order and types of the put calls. It
// checks no bounds, so the whole header has to be in memory first. Copying with memcpy works at
// any alignment.
struct Reader {
    const unsigned char* at;
    template <typename T>
    T take() {
        T v;
        std::memcpy(&v, at, sizeof v);
        at += sizeof v;
        return v;
    }
};

// The face sizes come from the first probe and stand for all of them. The length depends on the
// number of checksums, not their values, so a second header fits exactly over the first.
std::vector<unsigned char> makeHeader(uint64_t key, const GrowArray<EnvProbe*>& probes, uint64_t bytesPerProbe,
                                      const std::vector<uint64_t>& checksums) {
    Writer w;
    w.bytes.insert(w.bytes.end(), Magic, Magic + sizeof Magic);
    w.put(FormatVersion);
    w.put(static_cast<uint32_t>(probes.count()));
    w.put(key);
    w.put(static_cast<uint32_t>(ProbeLevelCount));
    for (int32_t level = 0; level < ProbeLevelCount; ++level)
        w.put(static_cast<uint32_t>(probes.count() > 0 ? probes[0]->faceSizes[level] : 0));
    w.put(bytesPerProbe);
    for (uint64_t c : checksums) w.put(c);
    // Covers everything put so far, magic included, but not itself; the loader therefore hashes
    // all but the last 8 bytes.
    Fnv1a64 h;
    h.add(w.bytes.data(), w.bytes.size());
    w.put(h.value);
    return w.bytes;
}

uint64_t checksum(const std::vector<uint16_t>& values) {
    Fnv1a64 h;
    h.add(values.data(), values.size() * sizeof(uint16_t));
    return h.value;
}

// A file that cannot be opened adds a marker instead of failing, so its appearing or vanishing
// changes the key.
void hashFile(Fnv1a64& h, const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        h.addText("(missing)");
        return;
    }
    std::vector<char> buffer(std::size_t(1) << 16);
    std::size_t total = 0;
    // The last read usually comes up short and ends the loop, yet gcount still reports its bytes.
    // A file of 70000 bytes is hashed as 65536 and then 4464.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        h.add(buffer.data(), got);
        total += got;
    }
    h.addValue(total);
}

// Each list is preceded by its count, so an element moving from one list to the next changes the
// hash. Members are added one by one because padding or addresses inside the structs could differ
// between runs. A new field that affects the picture must be added here.
void hashClip(Fnv1a64& h, const Clip& c) {
    h.addValue(c.blendMode);
    h.addValue(c.interpolation);
    h.addValue(c.startBeat);
    h.addValue(c.endBeat);
    h.addValue(c.bindings.count());
    for (int32_t i = 0; i < c.bindings.count(); ++i) {
        h.addValue(c.bindings[i].key);
        h.addValue(c.bindings[i].value);
    }
    h.addValue(c.tracks.count());
    for (int32_t t = 0; t < c.tracks.count(); ++t) {
        const Track& track = c.tracks[t];
        h.addValue(track.paramIndex);
        h.addValue(track.keys.count());
        for (int32_t k = 0; k < track.keys.count(); ++k) {
            const Keyframe& key = track.keys[k];
            h.addValue(key.time);
            h.addValue(key.tangentFlags);
            h.addValue(key.values.count());
            h.add(&key.values[0], sizeof(float) * static_cast<std::size_t>(key.values.count()));
        }
    }
}

// glGetString can return null, for instance after an error, and a std::string must not be built
// from that.
const char* glText(GLenum name) {
    const char* text = reinterpret_cast<const char*>(glGetString(name));
    return text != nullptr ? text : "";
}

// Gives UTF-8 on every platform. The copy is needed because u8string returns char8_t text, which
// neither printf nor std::string takes.
std::string pathText(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// reason may be null. loadOrRenderProbes prints a load reason after the word "it", which is why
// those texts begin with a verb.
void fail(std::string* reason, const std::string& text) {
    if (reason != nullptr) *reason = text;
}

}  // namespace

// FNV-1a: xor the byte, then multiply modulo 2^64. It continues from value, so two calls give the
// same hash as one call over the joined bytes; callers must mark boundaries themselves.
void Fnv1a64::add(const void* bytes, std::size_t count) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    uint64_t h = value;
    for (std::size_t i = 0; i < count; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    value = h;
}

// Includes the terminating zero, so "ab" then "c" hashes differently from "a" then "bc".
void Fnv1a64::addText(const char* text) { add(text, std::strlen(text) + 1); }

// Hashes each group of inputs separately. The listed images and meshes are read in full, so the
// cost grows with the data files.
ProbeCacheInputs currentProbeCacheInputs() {
    ProbeCacheInputs in;
    DemoState& s = demoState();

    Fnv1a64 code;
    code.addText(renderCodeVersion);
    in.renderCode = code.value;

    Fnv1a64 texts;
    texts.addText(ShaderVersionLine);
    for (int32_t stage = 0; stage < ShaderStageCount; ++stage) {
        texts.addValue(stageSourceCount[stage]);
        // A null list or entry counts as an empty text, so the number of hashed texts still
        // matches the stage's count.
        for (int32_t i = 0; i < stageSourceCount[stage]; ++i)
            texts.addText(stageSources[stage] != nullptr && stageSources[stage][i] != nullptr ? stageSources[stage][i]
                                                                                           : "");
    }
    texts.add(programTable, sizeof programTable);
    in.programTexts = texts.value;

    Fnv1a64 timeline;
    timeline.addValue(s.effects.count());
    for (int32_t i = 0; i < s.effects.count(); ++i) {
        const Effect& e = *s.effects[i];
        // The name's text is up to the compiler, so a build by another one may get another key
        // from the same timeline; that costs a fresh render.
        timeline.addText(typeid(e).name());
        timeline.addValue(e.enabled);
        hashClip(timeline, e.clip);
    }
    timeline.addValue(s.clips.count());
    for (int32_t i = 0; i < s.clips.count(); ++i) hashClip(timeline, *s.clips[i]);
    timeline.addValue(s.paramDefs.count());
    for (int32_t i = 0; i < s.paramDefs.count(); ++i) {
        const ParamDef& d = s.paramDefs[i];
        timeline.addValue(d.componentCount);
        timeline.addValue(d.offset);
        timeline.addValue(d.defaults.count());
        timeline.add(&d.defaults[0], sizeof(float) * static_cast<std::size_t>(d.defaults.count()));
    }
    in.timeline = timeline.value;

    Fnv1a64 probes;
    probes.addValue(s.envProbes.count());
    for (int32_t i = 0; i < s.envProbes.count(); ++i) {
        // Taken from the live records rather than probeTable, so a probe changed at run time
        // changes the key too.
        probes.addValue(s.envProbes[i]->captureBeat);
        probes.add(s.envProbes[i]->position, sizeof s.envProbes[i]->position);
    }
    in.probeTable = probes.value;

    Fnv1a64 assets;
    for (int32_t i = 0; i < s.textures.count(); ++i) {
        const ImageTexture& t = *s.textures[i];
        const std::string name = t.fileName != nullptr ? t.fileName : "";
        assets.addText(name.c_str());
        assets.addValue(t.layerCount);
        // Each '#' in the name becomes the layer's digit: "sky#.png" gives "sky0.png", "sky1.png"
        // and so on. A name without '#' has the same file hashed once per layer.
        for (int32_t layer = 0; layer < t.layerCount && layer < MaxImageLayers; ++layer) {
            std::string path = name;
            for (char& c : path)
                if (c == '#') c = static_cast<char>('0' + layer);
            hashFile(assets, fs::path(path));
        }
    }
    for (const char* mesh : meshFileNames) {
        assets.addText(mesh);
        hashFile(assets, fs::path(mesh));
    }
    in.assetFiles = assets.value;

    in.quality = probeQuality;
    for (int32_t level = 0; level < ProbeLevelCount; ++level) in.faceSizes[level] = probeFaceSize(level);
    // Another GPU or driver may filter to slightly different texels, so its strings belong to the
    // key; a driver update that changes them leads to a new render.
    in.glRenderer = std::string(glText(GL_VENDOR)) + " / " + glText(GL_RENDERER);
    in.glVersion = glText(GL_VERSION);
    return in;
}

// The order of these calls is part of the key. An input added to ProbeCacheInputs has no effect
// until it is hashed here, and old files would still be accepted.
uint64_t probeCacheKey(const ProbeCacheInputs& in) {
    Fnv1a64 h;
    h.addValue(KeyVersion);
    h.addValue(in.renderCode);
    h.addValue(in.programTexts);
    h.addValue(in.timeline);
    h.addValue(in.probeTable);
    h.addValue(in.assetFiles);
    h.addValue(in.quality);
    h.add(in.faceSizes, sizeof in.faceSizes);
    h.addText(in.glRenderer.c_str());
    h.addText(in.glVersion.c_str());
    return h.value;
}

// One file per quality, so a quick preview does not replace the full-quality file: 1 gives
// "probes-quality-1.bin", 0.25 gives "probes-quality-0.25.bin". Qualities that print alike share a
// name but still differ in the key. removeLeftoverParts relies on the "probes-" start and the
// ".bin" end.
fs::path probeCacheFile(const fs::path& folder, float quality) {
    char name[64];
    std::snprintf(name, sizeof name, "probes-quality-%g.bin", static_cast<double>(quality));
    return folder / name;
}

// Returns false with a reason at the first mismatch. Header failures leave the probes untouched,
// but a failure in the texel loop comes after earlier probes were written, so the caller must
// clear them.
bool loadProbeCache(const fs::path& file, uint64_t key, const GrowArray<EnvProbe*>& probes, std::string* reason) {
    std::error_code error;
    const uintmax_t fileSize = fs::file_size(file, error);
    if (error) {
        fail(reason, "cannot be read: " + error.message());
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        fail(reason, "cannot be opened");
        return false;
    }
    const uint32_t count = static_cast<uint32_t>(probes.count());
    if (count == 0 || count > MaxProbes) {
        fail(reason, "no probes to fill");
        return false;
    }
    const std::size_t headerSize = headerBytes(count);
    std::vector<unsigned char> header(headerSize);
    if (fileSize < headerSize || !in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(headerSize))) {
        fail(reason, "is too short for its header");
        return false;
    }
    if (std::memcmp(header.data(), Magic, sizeof Magic) != 0) {
        fail(reason, "is not a probe cache file");
        return false;
    }
    Reader r{header.data() + sizeof Magic};
    if (r.take<uint32_t>() != FormatVersion) {
        fail(reason, "has another format version");
        return false;
    }
    // Has to precede the checksum test, because headerSize follows from the caller's count. A file
    // with 4 probes keeps its checksum at byte 112, not at 120 as one with 5 does.
    if (r.take<uint32_t>() != count) {
        fail(reason, "holds another number of probes");
        return false;
    }
    Fnv1a64 h;
    h.add(header.data(), headerSize - 8);
    uint64_t stored = 0;
    std::memcpy(&stored, header.data() + headerSize - 8, 8);
    if (stored != h.value) {
        fail(reason, "has a damaged header");
        return false;
    }
    if (r.take<uint64_t>() != key) {
        fail(reason, "was made for other inputs (another build of the rendering code, other shaders, timeline, data files, quality or OpenGL driver)");
        return false;
    }
    if (r.take<uint32_t>() != static_cast<uint32_t>(ProbeLevelCount)) {
        fail(reason, "holds another number of levels");
        return false;
    }
    for (int32_t level = 0; level < ProbeLevelCount; ++level) {
        const uint32_t size = r.take<uint32_t>();
        // The file holds one set of sizes, so each probe to be filled is compared with it.
        for (uint32_t i = 0; i < count; ++i) {
            if (probes[static_cast<int32_t>(i)]->faceSizes.count() != ProbeLevelCount ||
                size != static_cast<uint32_t>(probes[static_cast<int32_t>(i)]->faceSizes[level])) {
                fail(reason, "holds other face sizes");
                return false;
            }
        }
    }
    const uint64_t bytesPerProbe = r.take<uint64_t>();
    const int64_t values = probeLevelValueCount(*probes[0]);
    // A level of size 512 alone takes 6 x 512 x 512 x 4 values, which is 12582912 bytes.
    if (bytesPerProbe != static_cast<uint64_t>(values) * sizeof(uint16_t)) {
        fail(reason, "holds another amount of texels per probe");
        return false;
    }
    if (fileSize != headerSize + bytesPerProbe * count) {
        fail(reason, "has the wrong size (cut short or grown)");
        return false;
    }
    std::vector<uint16_t> texels(static_cast<std::size_t>(values));
    for (uint32_t i = 0; i < count; ++i) {
        // The fields before are all taken by now, so the reader stands at the first probe's
        // checksum and advances in step with the texels.
        const uint64_t expected = r.take<uint64_t>();
        if (!in.read(reinterpret_cast<char*>(texels.data()), static_cast<std::streamsize>(bytesPerProbe))) {
            fail(reason, "cannot be read to its end");
            return false;
        }
        // Tested before the upload, so texels that fail it never reach this probe's textures.
        if (checksum(texels) != expected) {
            fail(reason, "has damaged texels in probe " + std::to_string(i));
            return false;
        }
        writeProbeLevels(*probes[static_cast<int32_t>(i)], texels.data());
        progressPoll();
    }
    return true;
}

// Reads the levels back from GL and holds one probe's texels in memory at a time. The work goes
// into a temporary file first, so a failed write leaves an earlier cache file in place.
bool storeProbeCache(const fs::path& file, uint64_t key, const GrowArray<EnvProbe*>& probes, std::string* reason) {
    const uint32_t count = static_cast<uint32_t>(probes.count());
    if (count == 0 || count > MaxProbes) {
        fail(reason, "no probes to keep");
        return false;
    }
    std::error_code error;
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path(), error);
        if (error) {
            fail(reason, "cannot make the folder: " + error.message());
            return false;
        }
    }
    const int64_t values = probeLevelValueCount(*probes[0]);
    const uint64_t bytesPerProbe = static_cast<uint64_t>(values) * sizeof(uint16_t);
    // The clock's ticks make the temporary name differ from one write to the next.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path part = file;
    part += PartSuffix + std::to_string(static_cast<long long>(stamp));
    bool written = false;
    // Streams do not say why they failed. Clearing errno first keeps an older error from being
    // reported as the cause.
    errno = 0;
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (out) {
            // The checksums are not known yet, so a header with zeros reserves the space. Once the
            // texels are out, the real header of equal length is written over it from byte 0.
            std::vector<uint64_t> checksums(count, 0);
            std::vector<unsigned char> header = makeHeader(key, probes, bytesPerProbe, checksums);
            out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
            std::vector<uint16_t> texels(static_cast<std::size_t>(values));
            for (uint32_t i = 0; i < count && out; ++i) {
                readProbeLevels(*probes[static_cast<int32_t>(i)], texels.data());
                checksums[i] = checksum(texels);
                out.write(reinterpret_cast<const char*>(texels.data()), static_cast<std::streamsize>(bytesPerProbe));
            }
            header = makeHeader(key, probes, bytesPerProbe, checksums);
            out.seekp(0);
            out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
            // Closing flushes the last buffered bytes, and a full disk may show only then, so the
            // stream's state is tested afterwards.
            out.close();
            written = !out.fail();
        }
    }
    if (!written) {
        // Saved before the remove, which may itself change errno. The stream is closed by now, as
        // some systems refuse to delete an open file.
        const int cause = errno;
        fs::remove(part, error);
        fail(reason, "cannot write " + pathText(part) + (cause != 0 ? ": " + std::string(std::strerror(cause)) : ""));
        return false;
    }
    fs::rename(part, file, error);
    if (error) {
        // Where the system does not replace a file by renaming, the old one
        // goes first; a reader in between finds no file and renders.
        fs::remove(file, error);
        // Overwrites the remove's error, so the test below judges this second attempt alone.
        fs::rename(part, file, error);
    }
    if (error) {
        fail(reason, "cannot rename " + pathText(part) + ": " + error.message());
        fs::remove(part, error);
        return false;
    }
    return true;
}

// Deletes temporary files left by interrupted writes and returns how many. Errors are not
// reported: a folder that cannot be listed gives 0, and a file that cannot be examined is skipped.
int removeLeftoverParts(const fs::path& folder) {
    std::error_code error;
    int removed = 0;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = pathText(it->path().filename());
        // Matches names such as "probes-quality-1.bin.part-123"; a finished "probes-quality-1.bin"
        // lacks the ".part-" and stays.
        if (name.rfind("probes-", 0) != 0 || name.find(std::string(".bin") + PartSuffix) == std::string::npos) continue;
        std::error_code e;
        if (!it->is_regular_file(e)) continue;
        const auto written = it->last_write_time(e);
        if (e || now - written < std::chrono::minutes(PartAgeMinutes)) continue;  // maybe still being written
        if (fs::remove(it->path(), e)) ++removed;
    }
    return removed;
}

// A cheap forecast that reads just the magic and the version. It computes no key, so
// loadOrRenderProbes may still refuse the file and render.
bool probeCacheLikelyUsed() {
    if (!probeCacheEnabled) return false;
    const fs::path folder = platform::userCacheFolder();
    if (folder.empty()) return false;
    const fs::path file = probeCacheFile(folder, probeQuality);
    std::ifstream in(file, std::ios::binary);
    char magic[sizeof Magic] = {};
    uint32_t version = 0;
    return in.read(magic, sizeof magic) && in.read(reinterpret_cast<char*>(&version), sizeof version) &&
           std::memcmp(magic, Magic, sizeof Magic) == 0 && version == FormatVersion;
}

namespace {

// The loading's bar: the probe steps to come weigh what their work does.
void weighProbeSteps(int32_t count, bool rendered) {
    // Weights are in usual loading steps: if rendering a probe takes 40 times a usual step's work
    // its weight is 40, while a probe from the cache counts as 1.
    const double weight = rendered ? probeRenderWork() / usualLoadingStepWork() : 1.0;
    loadingWork().weigh(progressStepsTaken(), 0, static_cast<uint32_t>(count), weight);
}

// The steps are weighed before the callback and the rendering, since the weighing starts at the
// steps taken so far. After a refused cache file this replaces the weight of 1 with the
// rendering's.
void render(int32_t count, void (*beforeRendering)()) {
    weighProbeSteps(count, true);
    if (beforeRendering != nullptr) beforeRendering();
    renderProbes();
}

}  // namespace

// beforeRendering may be null and is called just on the paths that render, not when the cache
// serves. The result is Rendered even if storing fails afterwards.
ProbeSource loadOrRenderProbes(void (*beforeRendering)()) {
    DemoState& s = demoState();
    const int32_t count = s.envProbes.count();
    if (!probeCacheEnabled || count == 0) {
        render(count, beforeRendering);
        return ProbeSource::Rendered;
    }
    std::string why;
    const fs::path folder = platform::userCacheFolder(&why);
    if (folder.empty()) {
        std::fprintf(stderr, "quorvane: no probe cache (%s): the probes are rendered and not kept\n", why.c_str());
        render(count, beforeRendering);
        return ProbeSource::Rendered;
    }
    removeLeftoverParts(folder);
    // Computed once, before any rendering; the stored file carries this same key, so it describes
    // the inputs as they stood at the start.
    const uint64_t key = probeCacheKey(currentProbeCacheInputs());
    const fs::path file = probeCacheFile(folder, probeQuality);
    std::error_code error;
    // With the error argument a failed query returns false instead of throwing, and is handled
    // like a first start.
    if (!fs::exists(file, error)) {
        std::fprintf(stderr, "quorvane: no probe cache yet (%s): the probes are rendered and kept there\n",
                     pathText(file).c_str());
    } else {
        weighProbeSteps(count, false);
        if (loadProbeCache(file, key, s.envProbes, &why)) {
            std::fprintf(stderr, "quorvane: the probes come from the cache %s\n", pathText(file).c_str());
            // loadProbeCache takes no steps itself, so the ones weighed above are taken here, one
            // per probe.
            for (int32_t i = 0; i < count; ++i) progressStep();
            return ProbeSource::Cache;
        }
        std::fprintf(stderr, "quorvane: the probe cache %s is not used: it %s; the probes are rendered and kept anew\n",
                     pathText(file).c_str(), why.c_str());
        // Whatever a rejected file put into the probes goes; each capture
        // then sees what it would on a first start.
        for (int32_t i = 0; i < count; ++i) clearProbeLevels(0, *s.envProbes[i]);
    }
    render(count, beforeRendering);
    std::string reason;
    // A failure here is only printed: the rendered probes are in place, and the next start renders
    // again.
    if (!storeProbeCache(file, key, s.envProbes, &reason))
        std::fprintf(stderr, "quorvane: the filtered probes are not kept for the next start (%s): %s\n",
                     pathText(file).c_str(), reason.c_str());
    return ProbeSource::Rendered;
}
