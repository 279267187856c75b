// Checks on the generated assets in the run folder.
#include <gtest/gtest.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb_image.h>
#include <stb_vorbis.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sample frames per beat, where one frame is one sample for each channel. It is the same value the
// music clock test divides by, so beats here agree with the demo's clock.
constexpr double FramesPerBeat = 18248.27734375;
const fs::path RunDir = QUORVANE_RUN_DIR;

// Binary mode keeps the bytes unchanged for the comparisons. A file that cannot be opened gives an
// empty string.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path freshDir(const std::string& name) {
    // Beside the run folder of this build, not in the shared temporary
    // folder, where another checkout's tests may be writing the same names.
    fs::path dir = RunDir.parent_path() / ("asset_tests_" + name);
    // A run that stopped at a failed assertion never reached its own cleanup, so leftovers are
    // removed first; otherwise old files would be compared as if newly generated.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Returns 0 when the command succeeds. Only standard output is dropped, so a generator's error
// messages still reach the test log.
int run(const std::string& command) { return std::system((command + " > /dev/null").c_str()); }

// A named stretch of the music in beats; a section's end is the start of the next one.
struct Section {
    int start, end;
    std::string name;
};

std::vector<Section> readSections() {
    std::vector<Section> out;
    std::ifstream in(QUORVANE_SECTIONS);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Section s;
        // Lines without two numbers and a name are passed over silently, and a missing file gives
        // an empty list, which is why the plan test first asserts that there are sections.
        if (fields >> s.start >> s.end >> s.name) out.push_back(s);
    }
    return out;
}

// ---------------------------------------------------------------- music

TEST(Music, SectionPlanIsContiguousInWholePhrasesAndCoversTheDemo) {
    const auto sections = readSections();
    ASSERT_FALSE(sections.empty());
    EXPECT_EQ(sections.front().start, 0);
    for (size_t i = 0; i < sections.size(); ++i) {
        // 32 beats are eight bars of four. Later tests rely on this: b % 4 gives the place in the
        // bar only because sections start on whole bars.
        EXPECT_EQ(sections[i].start % 32, 0) << sections[i].name;
        EXPECT_EQ(sections[i].end % 32, 0) << sections[i].name;
        EXPECT_LT(sections[i].start, sections[i].end) << sections[i].name;
        if (i > 0) {
            EXPECT_EQ(sections[i].start, sections[i - 1].end) << sections[i].name;
        }
    }
    // The demo lasts 818 beats. As ends are multiples of 32, the plan must run to beat 832 at
    // least.
    EXPECT_GE(sections.back().end, 818);
}

class DecodedMusic : public ::testing::Test {
protected:
    // Decodes the file once for the whole suite, as this is slow to repeat per test. If decoding
    // fails, samples stays empty, which the tests assert against before measuring levels.
    static void SetUpTestSuite() {
        short* pcm = nullptr;
        frames = stb_vorbis_decode_filename((RunDir / "music.ogg").c_str(), &channels, &rate, &pcm);
        // The decoder counts frames per channel, while the buffer holds the channels interleaved,
        // hence the multiplication.
        if (frames > 0 && pcm) samples.assign(pcm, pcm + static_cast<size_t>(frames) * channels);
        // The decoder allocates the buffer with malloc and hands it over. After a failure pcm may
        // still be null, which free accepts.
        std::free(pcm);
    }
    // RMS level in dB of the frames between two beats, both channels.
    static double levelDb(double fromBeat, double toBeat) {
        // Rounding to a whole frame comes before multiplying by the channel count, so the range
        // always starts on the first channel. The start must not be negative or lie past the end
        // of the music, because b - a is unsigned.
        const auto a = static_cast<size_t>(std::llround(fromBeat * FramesPerBeat)) * channels;
        const auto b = std::min(samples.size(), static_cast<size_t>(std::llround(toBeat * FramesPerBeat)) * channels);
        double sum = 0;
        for (size_t i = a; i < b; ++i) sum += static_cast<double>(samples[i]) * samples[i];
        // Full scale is 0 dB: a constant 16384 gives 10 * log10(0.25), about -6 dB. The lower
        // bounds keep an empty range from dividing by zero and pure silence from taking the
        // logarithm of zero.
        return 10 * std::log10(std::max(sum / std::max<size_t>(b - a, 1), 1e-9) / (32768.0 * 32768.0));
    }
    static inline int channels = 0, rate = 0, frames = 0;
    static inline std::vector<short> samples;
};

TEST_F(DecodedMusic, IsStereo44100AndLastsAtLeastTheDemo) {
    ASSERT_GT(frames, 0) << "music.ogg does not decode";
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 44100);
    // 818 beats are 14927091 frames, a little over 338 seconds.
    EXPECT_GE(frames, std::llround(818 * FramesPerBeat));
    // Against the section plan, an encoded file may fall short by up to 4096 frames, about 93 ms.
    EXPECT_GE(frames, std::llround(readSections().back().end * FramesPerBeat) - 4096);
}

TEST_F(DecodedMusic, StaysClearOfFullScale) {
    ASSERT_FALSE(samples.empty());
    int peak = 0;
    // Widening to int first lets -32768 be negated without overflow.
    for (short s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_LT(peak, 32767) << "a sample reaches full scale";
    // -1 dB is a factor of 0.89125, and 32768 * 0.89125 is 29204.5, rounded up.
    EXPECT_LE(peak, 29205) << "sample peak above -1 dBFS";
}

TEST_F(DecodedMusic, SectionsAreAudibleInTheLevels) {
    ASSERT_FALSE(samples.empty());
    std::map<std::string, double> level;
    for (const auto& s : readSections()) level[s.name] = levelDb(s.start, s.end);
    // The names must be checked before the comparisons: operator[] on the map would insert a
    // missing section at 0 dB and make the results meaningless.
    ASSERT_TRUE(level.count("intro") && level.count("drop1") && level.count("break") && level.count("outro"));
    // Drops carry the full arrangement; intro, break and outro are thinner.
    EXPECT_GT(level["drop1"], level["intro"] + 2.0);
    EXPECT_GT(level["drop1"], level["break"] + 1.0);
    EXPECT_GT(level["drop1"], level["outro"] + 1.0);
    // No section is silent, and the last beats fade out.
    for (const auto& [name, db] : level) EXPECT_GT(db, -40.0) << name;
    const int end = readSections().back().end;
    // 6 dB is about half the amplitude, measured on the final beat against the outro as a whole.
    EXPECT_LT(levelDb(end - 1, end), level["outro"] - 6.0);
}

TEST_F(DecodedMusic, KicksLandOnTheBeatsOfTheDemoClock) {
    ASSERT_FALSE(samples.empty());
    // In drop1 every beat starts with a kick: the 10 ms after each beat's
    // frame must be louder than the 10 ms before it.
    const auto sections = readSections();
    const auto drop = std::find_if(sections.begin(), sections.end(), [](const Section& s) { return s.name == "drop1"; });
    ASSERT_NE(drop, sections.end());
    // 441 frames are 10 ms at 44100 Hz, or about 0.024 beats.
    const double window = 441.0 / FramesPerBeat;
    int onBeat = 0, beats = 0;
    // Beat start is skipped because the window before it belongs to the previous section, and the
    // last bar is left out as well.
    for (int b = drop->start + 1; b < drop->end - 4; ++b) {
        if (b % 4 == 3) continue;  // fills may replace the last beat of a bar
        ++beats;
        if (levelDb(b, b + window) > levelDb(b - window, b) + 3.0) ++onBeat;
    }
    // The kick must show on nine of ten counted beats, with 3 dB (twice the power) as the
    // threshold, so a few masked ones do not fail the test.
    EXPECT_GE(onBeat, beats * 9 / 10);
}

// ---------------------------------------------------------------- textures

struct Png {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
};
// Asks for four channels whatever the file holds, so alpha is at every fourth byte. A file that
// does not decode leaves rgba empty, which callers test for.
Png loadPng(const fs::path& path) {
    Png p;
    int n = 0;
    unsigned char* data = stbi_load(path.c_str(), &p.w, &p.h, &n, 4);
    if (data) p.rgba.assign(data, data + static_cast<size_t>(p.w) * p.h * 4);
    stbi_image_free(data);
    return p;
}

TEST(Textures, EveryArrayDecodesWithOneSizePerArray) {
    struct Array {
        std::string pattern;
        int layers;
    };
    // The # stands for the layer number. It is replaced by a single digit, so an array can have
    // ten layers at most, 0 to 9. The layers add up to the 24 files the generator test counts.
    const Array arrays[] = {{"rocketship_base.png", 1},     {"rocketship_ao.png", 1}, {"overlay#.png", 10},
                            {"rocketship_bump.png", 1},     {"rocketship_emission.png", 1},
                            {"rocketship_material.png", 1}, {"greetings#.png", 9}};
    Png shipSize;
    for (const auto& a : arrays) {
        int w = -1, h = -1;
        for (int layer = 0; layer < a.layers; ++layer) {
            std::string name = a.pattern;
            std::replace(name.begin(), name.end(), '#', static_cast<char>('0' + layer));
            const Png png = loadPng(RunDir / "data/textures" / name);
            ASSERT_FALSE(png.rgba.empty()) << name << " does not decode";
            // Layer 0 sets the size the remaining layers must match; -1 means none has been read
            // yet.
            if (w < 0) {
                w = png.w;
                h = png.h;
            }
            EXPECT_EQ(png.w, w) << name;
            EXPECT_EQ(png.h, h) << name;
            EXPECT_LE(png.w * png.h, 2048 * 2048) << name;
        }
        // rfind with position 0 is a prefix test. The first ship map fixes the size for the
        // others, as one set of texture coordinates serves them all.
        if (a.pattern.rfind("rocketship", 0) == 0) {
            if (shipSize.w == 0) {
                shipSize.w = w;
                shipSize.h = h;
            }
            EXPECT_EQ(w, shipSize.w) << a.pattern << ": the ship maps share one layout";
            EXPECT_EQ(h, shipSize.h) << a.pattern;
        }
    }
}

TEST(Textures, OverlaysAndGreetingsAreTransparentAroundTheirContent) {
    for (const std::string name : {"overlay0", "overlay1", "overlay2", "overlay3", "overlay9", "greetings0", "greetings8"}) {
        const Png png = loadPng(RunDir / "data/textures" / (name + ".png"));
        ASSERT_FALSE(png.rgba.empty()) << name;
        size_t clear = 0, solid = 0;
        // Starts at byte 3 to visit only alpha. Values from 32 to 199, such as soft edges, count
        // neither as clear nor as solid.
        for (size_t i = 3; i < png.rgba.size(); i += 4) {
            clear += png.rgba[i] < 32;
            solid += png.rgba[i] >= 200;
        }
        const size_t pixels = png.rgba.size() / 4;
        EXPECT_GT(clear, pixels / 5) << name << " covers the picture";
        EXPECT_GT(solid, pixels / 500) << name << " shows nothing";
    }
}

TEST(Textures, ShipEmissionGlowsOnlyInPlaces) {
    const Png png = loadPng(RunDir / "data/textures/rocketship_emission.png");
    ASSERT_FALSE(png.rgba.empty());
    size_t lit = 0;
    // A pixel counts as lit when its brightest colour channel exceeds 64, so a saturated blue or
    // red glow counts as much as white. Between 0.5 and 25 percent of the map may be lit.
    for (size_t i = 0; i < png.rgba.size(); i += 4) lit += std::max({png.rgba[i], png.rgba[i + 1], png.rgba[i + 2]}) > 64;
    const size_t pixels = png.rgba.size() / 4;
    EXPECT_GT(lit, pixels / 200);
    EXPECT_LT(lit, pixels / 4);
}

// ---------------------------------------------------------------- meshes

struct Obj {
    std::vector<std::array<double, 3>> v, vn;
    std::vector<std::array<double, 2>> vt;
    std::vector<std::vector<std::array<int, 3>>> faces;  // 1-based p, t, n (0 = absent)
    std::vector<std::string> errors;
};

// Problems are collected rather than ending the read, and a malformed vector is still stored, so
// the indices of later faces keep pointing at the right entries.
Obj parseObj(const fs::path& path) {
    Obj obj;
    std::ifstream in(path);
    if (!in) obj.errors.push_back("cannot open");
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream f(line);
        std::string key;
        if (!(f >> key) || key[0] == '#') continue;
        if (key == "v" || key == "vn") {
            std::array<double, 3> p{};
            if (!(f >> p[0] >> p[1] >> p[2])) obj.errors.push_back("bad vector, line " + std::to_string(lineNo));
            (key == "v" ? obj.v : obj.vn).push_back(p);
        } else if (key == "vt") {
            std::array<double, 2> t{};
            if (!(f >> t[0] >> t[1])) obj.errors.push_back("bad vt, line " + std::to_string(lineNo));
            obj.vt.push_back(t);
        } else if (key == "f") {
            std::vector<std::array<int, 3>> face;
            std::string corner;
            while (f >> corner) {
                std::array<int, 3> c{0, 0, 0};
                // The fullest form is tried first. For "5//7" the first pattern stops after 5, the
                // second reads both numbers, and the texture index stays 0. "5/6" is accepted
                // through the last pattern as {5, 6, 0}; the mesh test's range check then rejects
                // the missing normal.
                if (std::sscanf(corner.c_str(), "%d/%d/%d", &c[0], &c[1], &c[2]) != 3 &&
                    std::sscanf(corner.c_str(), "%d//%d", &c[0], &c[2]) != 2 && std::sscanf(corner.c_str(), "%d", &c[0]) != 1) {
                    obj.errors.push_back("bad corner, line " + std::to_string(lineNo));
                }
                face.push_back(c);
            }
            obj.faces.push_back(face);
        } else {
            // The demo's reader treats unknown words as statement starts; we write none.
            obj.errors.push_back("unexpected statement '" + key + "', line " + std::to_string(lineNo));
        }
    }
    return obj;
}

const char* const MeshNames[] = {"rocketship13", "rocketship_nodoorsorgun", "rocketship_lasergun", "rocketship_doorL",
                                 "rocketship_doorR", "launchplatform", "ufo1", "spacestation2"};

TEST(Meshes, ParseWithIndicesInRangeAndFacesFacingTheirNormals) {
    for (const char* name : MeshNames) {
        SCOPED_TRACE(name);
        const Obj obj = parseObj(RunDir / "data/meshes" / (std::string(name) + ".obj"));
        EXPECT_TRUE(obj.errors.empty()) << obj.errors.front();
        ASSERT_FALSE(obj.faces.empty());
        EXPECT_FALSE(obj.vt.empty()) << "no texture coordinates";
        size_t triangles = 0, misfacing = 0;
        for (const auto& face : obj.faces) {
            ASSERT_GE(face.size(), 3u);
            // A polygon with n corners splits into a fan of n - 2 triangles.
            triangles += face.size() - 2;
            for (const auto& c : face) {
                // These are assertions, not expectations, because the indices are used for array
                // access just below. The lower bound of 1 also rejects an absent index, stored as
                // 0.
                ASSERT_GE(c[0], 1);
                ASSERT_LE(c[0], static_cast<int>(obj.v.size()));
                ASSERT_GE(c[1], 1);
                ASSERT_LE(c[1], static_cast<int>(obj.vt.size()));
                ASSERT_GE(c[2], 1);
                ASSERT_LE(c[2], static_cast<int>(obj.vn.size()));
            }
            // Newell normal of the polygon against the corners' normals.
            double n[3] = {0, 0, 0}, avg[3] = {0, 0, 0};
            // Summing over the edges gives a vector along the normal, twice the polygon's area
            // long, and works for faces with any number of corners. The unit square (0,0), (1,0),
            // (1,1), (0,1) at z = 0 gives (0, 0, 2), so counterclockwise faces point at the
            // viewer.
            for (size_t i = 0; i < face.size(); ++i) {
                const auto& a = obj.v[face[i][0] - 1];
                const auto& b = obj.v[face[(i + 1) % face.size()][0] - 1];
                n[0] += (a[1] - b[1]) * (a[2] + b[2]);
                n[1] += (a[2] - b[2]) * (a[0] + b[0]);
                n[2] += (a[0] - b[0]) * (a[1] + b[1]);
                for (int k = 0; k < 3; ++k) avg[k] += obj.vn[face[i][2] - 1][k];
            }
            // A product of zero counts as misfacing too, which catches faces without area.
            misfacing += n[0] * avg[0] + n[1] * avg[1] + n[2] * avg[2] <= 0;
        }
        EXPECT_EQ(misfacing, 0u);
        for (const auto& n : obj.vn) EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-3);
        EXPECT_GE(triangles, 100u);
        EXPECT_LE(obj.v.size(), 60000u);
    }
}

// The maps are painted from their first row down (the hull's skin from the
// nose tip); the mesh program reads a file's v turned over (1 - v), as OBJ
// coordinates run up the image. The nose tip must reach the first rows.
TEST(Meshes, TextureCoordinatesRunUpTheImageAsTheMeshProgramTurnsThem) {
    const Obj obj = parseObj(RunDir / "data/meshes/rocketship13.obj");
    ASSERT_FALSE(obj.v.empty());
    double top = -1e9;
    for (const auto& p : obj.v) top = std::max(top, p[1]);
    int corners = 0;
    for (const auto& face : obj.faces) {
        for (const auto& c : face) {
            // Only corners at the greatest height, within 0.001, belong to the tip.
            if (obj.v[c[0] - 1][1] < top - 1e-3) continue;
            ++corners;
            EXPECT_LT(1.0 - obj.vt[c[1] - 1][1], 0.02) << "the nose tip samples the maps away from their first rows";
        }
    }
    // Without this the test would pass if no face used the topmost vertex.
    EXPECT_GT(corners, 0);
}

TEST(Meshes, ShipPartsAreModelledInPlace) {
    // Returns the bounding box as three minima followed by three maxima, so b[k] and b[k + 3]
    // belong to the same axis.
    auto bounds = [](const char* name) {
        const Obj obj = parseObj(RunDir / "data/meshes" / (std::string(name) + ".obj"));
        std::array<double, 6> b{1e9, 1e9, 1e9, -1e9, -1e9, -1e9};
        for (const auto& p : obj.v) {
            for (int k = 0; k < 3; ++k) b[k] = std::min(b[k], p[k]), b[k + 3] = std::max(b[k + 3], p[k]);
        }
        return b;
    };
    const auto ship = bounds("rocketship13"), hull = bounds("rocketship_nodoorsorgun");
    EXPECT_NEAR(ship[1], 0.0, 1e-3) << "the ship stands on y = 0";
    EXPECT_NEAR(hull[1], 0.0, 1e-3);
    for (const char* part : {"rocketship_lasergun", "rocketship_doorL", "rocketship_doorR"}) {
        const auto b = bounds(part);
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(b[k], ship[k] - 1e-3) << part;
            EXPECT_LE(b[k + 3], ship[k + 3] + 1e-3) << part;
        }
    }
    // Index 3 is the greatest x, so the whole left door lies at negative x; for the right door
    // index 0, the smallest x, must be positive. Index 2 is the gun's smallest z.
    EXPECT_LT(bounds("rocketship_doorL")[3], 0.0) << "left door on -X";
    EXPECT_GT(bounds("rocketship_doorR")[0], 0.0) << "right door on +X";
    EXPECT_GT(bounds("rocketship_lasergun")[2], 1.0) << "gun at the front";
}

// ---------------------------------------------------------------- determinism

TEST(Generators, MeshesAndTexturesAreReproducedByteForByte) {
    const fs::path meshes = freshDir("meshes"), textures = freshDir("textures");
    ASSERT_EQ(run(std::string(QUORVANE_MESHGEN) + " " + meshes.string()), 0);
    ASSERT_EQ(run(std::string(QUORVANE_TEXGEN) + " " + textures.string() + " " + QUORVANE_FONT_DIR), 0);
    size_t compared = 0;
    for (const auto& [dir, sub] : {std::pair{meshes, "data/meshes"}, std::pair{textures, "data/textures"}}) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            const fs::path built = RunDir / sub / entry.path().filename();
            // Compared inside EXPECT_TRUE so that a mismatch prints the path rather than the
            // contents of two binary files.
            EXPECT_TRUE(readAll(entry.path()) == readAll(built)) << built;
            ++compared;
        }
    }
    // The loop walks over what the generators wrote, so a file they failed to write would go
    // unnoticed there. The count catches it: 8 meshes and 24 texture layers.
    EXPECT_EQ(compared, 8u + 24u);
    fs::remove_all(meshes);
    fs::remove_all(textures);
}

TEST(Generators, MusicIsReproducedByteForByte) {
    const fs::path dir = freshDir("music");
    // The generator takes the section plan first and the output path second; the same plan must
    // yield the same encoded bytes.
    ASSERT_EQ(run(std::string(QUORVANE_MUSICGEN) + " " + QUORVANE_SECTIONS + " " + (dir / "music.ogg").string()), 0);
    EXPECT_TRUE(readAll(dir / "music.ogg") == readAll(RunDir / "music.ogg"));
    fs::remove_all(dir);
}

}  // namespace
