// The filtered probes' cache: where it lies, what its key covers, which
// files it refuses, and the loading step that reads, renders and writes it.
// Every test keeps its files in a folder of its own (XDG_CACHE_HOME points
// there), never in the user's cache.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "SceneFixture.h"
#include "common/Progress.h"
#include "gpu/ProbeCache.h"
#include "platform/Platform.h"

namespace {

namespace fs = std::filesystem;
using namespace scenetest;

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // A null value unsets the variable for the object's life; an empty string sets it to empty,
    // which is a different case for the code under test.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        hadOld_ = old != nullptr;
        // Copied before setenv or unsetenv runs, because either may invalidate the pointer getenv
        // returned. hadOld_ is kept apart from the text so that a variable that was set but empty
        // comes back empty instead of being removed.
        if (hadOld_) old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (hadOld_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool hadOld_ = false;
};

// The random number keeps the folders of separate runs apart. Removing the folder is left to the
// caller.
fs::path freshFolder(const char* what) {
    std::random_device random;
    const fs::path folder = fs::temp_directory_path() / ("quorvane-" + std::string(what) + "-" + std::to_string(random()));
    fs::create_directories(folder);
    return folder;
}

TEST(ProbeCacheFolder, FollowsTheUsersCacheSetting) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
        const char* why;  // when there is no folder
    } cases[] = {
        {"/tmp/xdg-cache", "/home/ann", "/tmp/xdg-cache/quorvane", ""},
        {nullptr, "/home/ann", "/home/ann/.cache/quorvane", ""},
        {"", "/home/ann", "/home/ann/.cache/quorvane", ""},
        {"relative/cache", "/home/ann", "/home/ann/.cache/quorvane", ""},  // not absolute: ignored
        {nullptr, nullptr, "", "HOME is not set"},
        {nullptr, "", "", "HOME is not set"},
        {"relative/cache", "ann", "", "HOME is not an absolute path (ann)"},
    };
    for (const Case& c : cases) {
        // Both variables are set anew for each row and restored at the end of the iteration, so no
        // row sees the setting of the one before.
        ScopedEnv xdg("XDG_CACHE_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        std::string why;
        EXPECT_EQ(platform::userCacheFolder(&why), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
        // Compared for the rows that do yield a folder too: there the reason must stay empty.
        EXPECT_EQ(why, c.why) << (c.home ? c.home : "(unset)");
    }
}

TEST(ProbeCacheFolder, LeftoverPartsNobodyWritesAreRemoved) {
    const fs::path folder = freshFolder("parts");
    struct Case {
        const char* name;
        int minutesOld;
        bool removed;
    } cases[] = {
        {"probes-quality-1.bin.part-123456", PartAgeMinutes + 5, true},  // an interrupted write
        {"probes-quality-0.02.bin.part-99", 600, true},
        {"probes-quality-1.bin.part-777", 1, false},  // perhaps still being written
        {"probes-quality-1.bin", 600, false},         // the cache itself
        {"notes.part-5", 600, false},                 // not ours
    };
    const auto now = fs::file_time_type::clock::now();
    for (const Case& c : cases) {
        // The temporary stream is closed at the end of this statement, before the time is set
        // back; a write flushed later would make the file new again.
        std::ofstream(folder / c.name) << "x";
        fs::last_write_time(folder / c.name, now - std::chrono::minutes(c.minutesOld));
    }
    // Of the five files only the first two have both the name of a part and the age: the third is
    // too young, the last two are old but have other names.
    EXPECT_EQ(removeLeftoverParts(folder), 2);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(folder / c.name), !c.removed) << c.name;
    EXPECT_EQ(removeLeftoverParts(folder / "missing"), 0);
    fs::remove_all(folder);
}

TEST(ProbeCacheKey, ChangesWithEveryInput) {
    ProbeCacheInputs base;
    base.renderCode = 1;
    base.programTexts = 2;
    base.timeline = 3;
    base.probeTable = 4;
    base.assetFiles = 5;
    base.quality = 1.0f;
    for (int32_t l = 0; l < ProbeLevelCount; ++l) base.faceSizes[l] = probeFaceSize(l);
    base.glRenderer = "Mesa / llvmpipe (LLVM 15.0.6, 256 bits)";
    base.glVersion = "4.5 (Compatibility Profile) Mesa 22.3.6";

    // Each entry alters one field of a fresh copy of base, so a failure names the input that the
    // key leaves out.
    const std::pair<const char*, std::function<void(ProbeCacheInputs&)>> changes[] = {
        {"rendering code", [](ProbeCacheInputs& in) { in.renderCode ^= 1u << 20; }},
        {"program texts", [](ProbeCacheInputs& in) { in.programTexts += 1; }},
        {"timeline", [](ProbeCacheInputs& in) { in.timeline += 1; }},
        {"probe table", [](ProbeCacheInputs& in) { in.probeTable += 1; }},
        {"asset files", [](ProbeCacheInputs& in) { in.assetFiles += 1; }},
        {"quality", [](ProbeCacheInputs& in) { in.quality = 0.5f; }},
        {"face size", [](ProbeCacheInputs& in) { in.faceSizes[3] = 128; }},
        {"renderer", [](ProbeCacheInputs& in) { in.glRenderer = "NVIDIA Corporation / GeForce"; }},
        {"version", [](ProbeCacheInputs& in) { in.glVersion = "4.6.0 NVIDIA 535.54"; }},
    };
    // The set starts with the base key and collects every changed one. An insert that reports
    // false therefore means a key equal to the base or to that of an earlier change.
    std::set<uint64_t> keys = {probeCacheKey(base)};
    for (const auto& [what, change] : changes) {
        ProbeCacheInputs in = base;
        change(in);
        EXPECT_TRUE(keys.insert(probeCacheKey(in)).second) << what << " leaves the key as it was";
    }
    // Equal values in another object must give the same key, so the key cannot depend on where the
    // strings lie in memory.
    EXPECT_EQ(probeCacheKey(base), probeCacheKey(ProbeCacheInputs(base)));
}

// Gives each test a reset world, low-quality probes and a cache folder of its own, and puts the
// global settings back afterwards. The demo state and the arrays hold plain pointers to probes
// that the fixture owns.
class ProbeCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a context the macro returns from SetUp here. GoogleTest then leaves out the test
        // body but still runs TearDown, which meets an empty folder path and a null env.
        REQUIRE_GL();
        resetWorld();
        savedQuality = probeQuality;
        // The tests that name this quality outright, in a file name or in the expected inputs,
        // have to change along with it.
        probeQuality = 0.01f;
        folder = freshFolder("probe-cache");
        env = std::make_unique<ScopedEnv>("XDG_CACHE_HOME", (folder / "xdg").c_str());
        // Drops what was reported up to here, since several tests end by expecting an empty list.
        gltest::takeGlErrors();
    }
    void TearDown() override {
        // The list holds pointers into owned, which goes with the fixture after TearDown; cleared
        // here, it never points at freed probes.
        demoState().envProbes.clear();
        releaseEffects();
        probeQuality = savedQuality;
        probeCacheEnabled = true;
        // Restores the variable before the folder it points into is deleted.
        env.reset();
        std::error_code ignored;
        // The overload with an error code does not throw, so a failed removal leaves the test's
        // result alone.
        fs::remove_all(folder, ignored);
    }

    // A probe of the table's row, owned by the test.
    EnvProbe* newProbe(int32_t row) {
        // The vector holds pointers, so when it grows the probes stay where they are and addresses
        // handed out earlier remain valid.
        owned.push_back(std::make_unique<EnvProbe>());
        EnvProbe* p = owned.back().get();
        p->captureBeat = probeTable[row].captureBeat;
        for (int j = 0; j < 3; ++j) p->position[j] = probeTable[row].position[j];
        return p;
    }
    // The demo state's probes: the table's first count rows.
    void useProbes(int32_t count) {
        DemoState& s = demoState();
        s.envProbes.clear();
        for (int32_t i = 0; i < count; ++i) s.envProbes.push(newProbe(i));
    }
    // Probes with every texel set from a seed (finite half floats).
    GrowArray<EnvProbe*> filledProbes(int count, uint32_t seed) {
        GrowArray<EnvProbe*> probes;
        for (int i = 0; i < count; ++i) {
            EnvProbe* p = newProbe(i);
            createProbeTextures(*p);
            std::vector<uint16_t> values(static_cast<std::size_t>(probeLevelValueCount(*p)));
            // Each probe has its own seed, so two probes loaded in the wrong order would show. The
            // generator's sequence is fixed by the standard and gives the same texels on every
            // run.
            std::mt19937 random(seed + static_cast<uint32_t>(i));
            // The mask clears the sign and two exponent bits, so the exponent never reaches the
            // all-ones pattern of infinity and NaN. The largest result, 0x3bff, lies just below
            // 1.0 (0x3c00).
            for (uint16_t& v : values) v = static_cast<uint16_t>(random() & 0x3bffu);
            writeProbeLevels(*p, values.data());
            probes.push(p);
        }
        return probes;
    }
    static std::vector<uint16_t> levels(const EnvProbe& p) {
        std::vector<uint16_t> values(static_cast<std::size_t>(probeLevelValueCount(p)));
        readProbeLevels(p, values.data());
        return values;
    }
    static void blacken(const GrowArray<EnvProbe*>& probes) {
        for (int32_t i = 0; i < probes.count(); ++i) clearProbeLevels(0, *probes[i]);
    }

    // TearDown writes this back even when SetUp was skipped before saving the real value, so it
    // needs one from the start.
    float savedQuality = 1.0f;
    fs::path folder;
    std::unique_ptr<ScopedEnv> env;
    // Keeps every probe made by newProbe until the fixture goes, including those that useProbes
    // has dropped from the demo state.
    std::vector<std::unique_ptr<EnvProbe>> owned;
};

TEST_F(ProbeCacheTest, StoredProbesComeBackBitForBit) {
    const GrowArray<EnvProbe*> probes = filledProbes(2, 7);
    const std::vector<uint16_t> first = levels(*probes[0]), second = levels(*probes[1]);
    // Neither of the two folders exists yet, so storing has to create them.
    const fs::path file = probeCacheFile(folder / "new" / "folder", 1.0f);
    std::string reason;
    ASSERT_TRUE(storeProbeCache(file, 42, probes, &reason)) << reason;
    // Nothing but the file itself stays behind.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        EXPECT_EQ(entry.path(), file);
        ++entries;
    }
    EXPECT_EQ(entries, 1);

    blacken(probes);
    // Shows that the textures really changed; otherwise the comparisons after loading would pass
    // even if nothing had been read.
    ASSERT_NE(levels(*probes[0]), first);
    ASSERT_TRUE(loadProbeCache(file, 42, probes, &reason)) << reason;
    EXPECT_EQ(levels(*probes[0]), first);
    EXPECT_EQ(levels(*probes[1]), second);

    // Another key is refused, and storing again replaces the file.
    EXPECT_FALSE(loadProbeCache(file, 43, probes, &reason));
    EXPECT_NE(reason.find("other inputs"), std::string::npos) << reason;
    ASSERT_TRUE(storeProbeCache(file, 43, probes, &reason)) << reason;
    EXPECT_TRUE(loadProbeCache(file, 43, probes, &reason)) << reason;
    // The key of the first store no longer fits, which shows that the file was replaced and not
    // added to.
    EXPECT_FALSE(loadProbeCache(file, 42, probes, &reason));
    EXPECT_TRUE(gltest::takeGlErrors().empty());
}

TEST_F(ProbeCacheTest, DamagedShortForeignOrMismatchedFilesAreRefused) {
    const GrowArray<EnvProbe*> probes = filledProbes(2, 11);
    const fs::path good = folder / "good.bin";
    ASSERT_TRUE(storeProbeCache(good, 5, probes));
    const std::size_t size = static_cast<std::size_t>(fs::file_size(good));
    std::vector<char> bytes(size);
    std::ifstream(good, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(size));
    // The texels end the file: two probes, each with probeLevelValueCount values of two bytes.
    // What is left of the size is the header's length, and so the position of the first texel.
    const std::size_t payload = size - 2 * static_cast<std::size_t>(probeLevelValueCount(*probes[0])) * 2;

    using Bytes = std::vector<char>;
    // Every function takes the good bytes by value, so damage does not add up from case to case.
    // The cases that flip a bit keep the file's length, so a check of the size alone would let
    // them through.
    const std::pair<const char*, std::function<Bytes(Bytes)>> cases[] = {
        {"empty", [](Bytes) { return Bytes(); }},
        {"foreign", [](Bytes) { const std::string t = "P6\n512 512\n255\n"; return Bytes(t.begin(), t.end()); }},
        {"header cut short", [](Bytes b) { b.resize(40); return b; }},
        {"payload cut short", [](Bytes b) { b.pop_back(); return b; }},
        {"grown", [](Bytes b) { b.push_back(0); return b; }},
        {"key byte changed", [](Bytes b) { b[16] ^= 1; return b; }},
        {"face size changed", [](Bytes b) { b[32] ^= 1; return b; }},
        {"first texel changed", [payload](Bytes b) { b[payload] ^= 0x10; return b; }},
        {"last texel changed", [](Bytes b) { b.back() ^= 0x01; return b; }},
        {"zeros", [](Bytes b) { return Bytes(b.size(), 0); }},
    };
    for (const auto& [what, damage] : cases) {
        SCOPED_TRACE(what);
        const Bytes damaged = damage(bytes);
        const fs::path file = folder / "damaged.bin";
        // The temporary stream is flushed and closed at the end of the statement, before the file
        // is read. Truncating removes what a longer earlier case left behind.
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
        std::string reason;
        EXPECT_FALSE(loadProbeCache(file, 5, probes, &reason));
        EXPECT_FALSE(reason.empty());
    }
    // A file for another number of probes, and no file at all.
    GrowArray<EnvProbe*> one;
    // The good file holds two probes and must not fill a list of one.
    one.push(probes[0]);
    EXPECT_FALSE(loadProbeCache(good, 5, one));
    EXPECT_FALSE(loadProbeCache(folder / "missing.bin", 5, probes));
    // The untouched file still loads into the same probes, so the refusals above came from the
    // files and not from the set-up.
    EXPECT_TRUE(loadProbeCache(good, 5, probes));
}

TEST_F(ProbeCacheTest, TheRunningProgramsInputsFollowItsState) {
    Effect* e = addEffect(createShaderSceneEffect(), 0.0f, 200.0f, {{BindSceneProgram, 38}, {BindProbe, 0}});
    DemoState& s = demoState();
    useProbes(ProbeCount);
    // The state every later check compares with. Each change below is undone before the next, so
    // one input differs at a time.
    const ProbeCacheInputs before = currentProbeCacheInputs();
    // Taking the inputs twice with nothing changed must give one key; a value that varies from
    // call to call would make every stored file useless.
    EXPECT_EQ(probeCacheKey(before), probeCacheKey(currentProbeCacheInputs()));
    EXPECT_FALSE(before.glRenderer.empty());
    EXPECT_FALSE(before.glVersion.empty());
    EXPECT_EQ(before.quality, 0.01f);

    e->clip.endBeat = 201.0f;
    EXPECT_NE(currentProbeCacheInputs().timeline, before.timeline) << "effect window";
    e->clip.endBeat = 200.0f;
    s.paramDefs[MarchStepsParam].defaults[0] += 1.0f;
    EXPECT_NE(currentProbeCacheInputs().timeline, before.timeline) << "parameter default";
    s.paramDefs[MarchStepsParam].defaults[0] -= 1.0f;
    // With the window and the default both back, the timeline value must return as well: it
    // depends on the present state, not on the number of edits.
    EXPECT_EQ(currentProbeCacheInputs().timeline, before.timeline);

    s.envProbes[2]->position[1] += 0.5f;
    EXPECT_NE(currentProbeCacheInputs().probeTable, before.probeTable);
    s.envProbes[2]->position[1] -= 0.5f;
    probeQuality = 0.02f;
    EXPECT_NE(probeCacheKey(currentProbeCacheInputs()), probeCacheKey(before));
    probeQuality = 0.01f;
    // Also confirms that the probe's position was restored, as the key covers the probe table.
    EXPECT_EQ(probeCacheKey(currentProbeCacheInputs()), probeCacheKey(before));
}

// The loading step on one probe: rendered and kept at the first start, read
// at the next, rendered and rewritten when the file is damaged, rendered
// (and the start goes on) where nothing can be kept. After the first render
// the probe's beat has no effect, so the later renders only filter black.
TEST_F(ProbeCacheTest, LoadingReadsWhatAnEarlierStartKeptAndRebuildsWhatItCannotUse) {
    DemoState& s = demoState();
    useProbes(1);
    createProbeTextures(*s.envProbes[0]);
    addEffect(createShaderSceneEffect(), 0.0f, 200.0f, {{BindSceneProgram, 38}, {BindProbe, 0}});
    // Static, so that the handler below can count in it without a capture.
    static int steps = 0;
    setProgressStepHandler([] { ++steps; });
    // Sets the counter back before each call, so every load has to report exactly one progress
    // step, whether it reads or renders.
    auto loadStep = [&] {
        steps = 0;
        const ProbeSource source = loadOrRenderProbes();
        EXPECT_EQ(steps, 1);
        return source;
    };

    // Built by hand from the folder SetUp put in XDG_CACHE_HOME and the quality it set; this must
    // name the file the loading step writes.
    const fs::path file = probeCacheFile(folder / "xdg" / "quorvane", 0.01f);
    ASSERT_EQ(loadStep(), ProbeSource::Rendered);
    ASSERT_TRUE(fs::exists(file));
    const std::vector<uint16_t> rendered = levels(*s.envProbes[0]);
    // The first render must hold some light, or blackening the probe would not tell a loaded
    // picture from an empty one.
    ASSERT_NE(rendered, std::vector<uint16_t>(rendered.size(), 0));

    blacken(s.envProbes);
    // Clearing the levels also takes back the lit flag, so the check after loading shows that
    // loading sets it.
    EXPECT_FALSE(s.envProbes[0]->lit);
    ASSERT_EQ(loadStep(), ProbeSource::Cache);
    EXPECT_EQ(levels(*s.envProbes[0]), rendered);
    // The scenes read the loaded probe as holding light, as they did the
    // rendered one.
    EXPECT_TRUE(s.envProbes[0]->lit);

    // With no effects left the next render comes out black, which tells it apart from the first
    // one.
    releaseEffects();
    {  // one texel damaged: rendered again and rewritten
        // Opened for reading and writing, the file keeps its contents, and put overwrites the
        // third byte from the end without changing the length. The enclosing block closes the
        // stream before the next load.
        std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(-3, std::ios::end);
        f.put('\x55');
    }
    EXPECT_EQ(loadStep(), ProbeSource::Rendered);
    const std::vector<uint16_t> black = levels(*s.envProbes[0]);
    EXPECT_NE(black, rendered);
    // Reading from the cache now proves that the render before it replaced the damaged file with a
    // usable one.
    ASSERT_EQ(loadStep(), ProbeSource::Cache);
    EXPECT_EQ(levels(*s.envProbes[0]), black);

    // A cache folder that cannot be made (its parent is a file, which holds
    // even for root): rendered, one line on stderr, nothing else.
    std::ofstream(folder / "plain-file") << "x";
    // Lies over the fixture's own setting and is destroyed at the end of the test body, before
    // TearDown resets env, so the two are undone in reverse order.
    ScopedEnv blocked("XDG_CACHE_HOME", (folder / "plain-file").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadStep(), ProbeSource::Rendered);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("not kept"), std::string::npos) << err;
    // The handler is global and would otherwise go on counting in later tests.
    setProgressStepHandler(nullptr);
    EXPECT_TRUE(gltest::takeGlErrors().empty());
}

// The levels share three textures: one cube map whose mip levels are the
// first level of each face size, and a cube-map array for each size that
// recurs. Packing copies a level from a texture of its own and frees it.
TEST_F(ProbeCacheTest, LevelsLiveInSharedStorage) {
    EnvProbe p;
    createProbeTextures(p);
    EXPECT_EQ(p.levelStorageCount, 3);
    // Levels 0 to 3 and 6 are mips 0 to 4 of the one cube map. Levels 4 and 5 are cubes 0 and 1 of
    // one array, and 7 to 10 are cubes 0 to 3 of the other; the arrays use mip 0 only.
    const int expectedMip[ProbeLevelCount] = {0, 1, 2, 3, 0, 0, 4, 0, 0, 0, 0};
    const int expectedCube[ProbeLevelCount] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 2, 3};
    for (int32_t l = 0; l < ProbeLevelCount; ++l) {
        SCOPED_TRACE(testing::Message() << "level " << l);
        EXPECT_EQ(p.cubeTextures[l], p.levelViews[l]);
        glBindTexture(GL_TEXTURE_CUBE_MAP, p.levelViews[l]);
        // The -1 start values keep a query that writes nothing from passing as the expected 0.
        GLint mip = -1, layer = -1, levels = 0, width = 0;
        glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_VIEW_MIN_LEVEL, &mip);
        glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_VIEW_MIN_LAYER, &layer);
        glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_VIEW_NUM_LEVELS, &levels);
        glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(mip, expectedMip[l]);
        // A view's layers are counted in faces, six to a cube: level 10 lies in cube 3 and starts
        // at layer 18.
        EXPECT_EQ(layer, 6 * expectedCube[l]);
        EXPECT_EQ(levels, 1);
        EXPECT_EQ(width, p.faceSizes[l]);
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

    // Level 4 (64 x 64) from a texture of its own, red.
    GLuint own = 0;
    glGenTextures(1, &own);
    p.cubeTextures[4] = own;
    allocateCubeLevels(4, p, 5);
    // One face of 64 x 64 RGBA texels, 16384 values, uploaded to all six faces below.
    std::vector<uint16_t> red(64 * 64 * 4, 0);
    for (std::size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 0x3c00;  // 1.0
    glBindTexture(GL_TEXTURE_CUBE_MAP, own);
    // The six face targets have consecutive values, so adding f reaches each in turn.
    for (int f = 0; f < 6; ++f)
        glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, 0, 0, 64, 64, GL_RGBA, GL_HALF_FLOAT, red.data());
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    packProbe(p);
    EXPECT_EQ(p.cubeTextures[4], p.levelViews[4]);
    EXPECT_FALSE(glIsTexture(own));
    const std::vector<uint16_t> all = levels(p);
    int64_t offset = 0;
    // Skips levels 0 to 3, each with six faces of four values per texel, to reach the first value
    // of level 4.
    for (int32_t l = 0; l < 4; ++l) offset += 6 * 4 * p.faceSizes[l] * p.faceSizes[l];
    // Compares the first face of level 4 only, since red holds a single face.
    EXPECT_TRUE(std::equal(red.begin(), red.end(), all.begin() + offset));
    // Its neighbours in the storage stay black.
    EXPECT_EQ(all[static_cast<std::size_t>(offset) - 4], 0);
    // Level 4 takes 6 * 4 * 64 * 64 = 98304 values, so this is the first red value of level 5,
    // while the check above reads the red of level 3's last texel.
    EXPECT_EQ(all[static_cast<std::size_t>(offset + 6 * 4 * 64 * 64)], 0);
    EXPECT_TRUE(gltest::takeGlErrors().empty());
}

}  // namespace
