// The timeline compiler: what a demo maker gets wrong, and a round trip
// through the reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TimelineCompiler.h"
#include "TimelineFixture.h"

namespace {

namespace fs = std::filesystem;

// A minimal valid show: one scene effect covering every probe beat, then the end.
const char* const ValidShow = R"(
[[effect]]
name = "everything"
kind = "ShaderScene"
start = 0
end = 794
scene = "scene.ground"
probe = 1

[[effect]]
kind = "End"
start = 794
end = 818
)";

// Gives each test a directory of its own for source files and output, on top of the timeline state
// that the base fixture handles.
class CompilerTest : public TimelineFixture {
protected:
    void SetUp() override {
        TimelineFixture::SetUp();
        // The test's name is part of the path, so tests of this fixture that run side by side
        // under one seed do not delete each other's files.
        dir_ = fs::temp_directory_path() /
               ("quorvane-compiler-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    // Undoes SetUp in reverse order: the directory goes first, then the base fixture cleans up.
    void TearDown() override {
        fs::remove_all(dir_);
        TimelineFixture::TearDown();
    }

    // The stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the path is returned. Writing the same name again replaces the old text, which the
    // loops over cases rely on.
    std::string write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        std::ofstream(path) << text;
        return path.string();
    }

    fs::path dir_;
};

TEST_F(CompilerTest, BadSourcesNameFileLineAndProblem) {
    struct Case {
        const char* what;
        const char* extra;     // appended to the valid show
        const char* expected;  // part of the error text
    };
    const Case cases[] = {
        {"unknown parameter", "[[clip]]\nstart = 1\nend = 2\n[[clip.track]]\nparam = \"camera.zoom\"\n",
         ":19: error: unknown parameter 'camera.zoom'"},
        {"value count", "[[clip]]\nstart = 1\nend = 2\n[[clip.track]]\nparam = \"camera.position\"\nkeys = [[0, [1, 2]]]\n",
         "parameter 'camera.position' has 3 components, but this key gives 2"},
        {"key times", "[[clip]]\nstart = 1\nend = 2\n[[clip.track]]\nparam = \"camera.fov\"\nkeys = [[0, 50], [2, 60], [2, 70]]\n",
         "key times must increase within a track (2 after 2)"},
        {"unknown kind", "[[effect]]\nkind = \"Fireworks\"\nstart = 900\nend = 901\n", "unknown effect kind 'Fireworks'"},
        {"unknown program", "[[effect]]\nkind = \"ShaderScene\"\nstart = 900\nend = 901\nscene = \"scene.ocean\"\n",
         "unknown program 'scene.ocean'"},
        {"program out of range", "[[effect]]\nkind = \"ShaderScene\"\nstart = 900\nend = 901\nscene = 45\n",
         "program 45 is out of range (0 to 44)"},
        {"mesh out of range",
         "[[effect]]\nkind = \"TwoMeshScene\"\nstart = 900\nend = 901\nscene = 38\n[[effect.mesh]]\nmesh = 8\nprogram = 32\n",
         "mesh 8 is out of range (0 to 7)"},
        {"probe out of range", "[[effect]]\nkind = \"ShaderScene\"\nstart = 900\nend = 901\nscene = 38\nprobe = 5\n",
         "probe 5 is out of range (0 to 4)"},
        {"too many mesh slots",
         "[[effect]]\nkind = \"TwoMeshScene\"\nstart = 900\nend = 901\nscene = 38\n"
         "[[effect.mesh]]\nmesh = 0\nprogram = 32\n[[effect.mesh]]\nmesh = 1\nprogram = 32\n[[effect.mesh]]\nmesh = 2\nprogram = 32\n",
         "this kind of effect has 2 mesh slots, not 3"},
        {"overlap", "[[effect]]\nname = \"late\"\nkind = \"ShaderScene\"\nstart = 816.5\nend = 830\nscene = 38\n",
         "error: effect 'late' starts at beat 816.5, 1.5 beats before"},
        {"syntax", "[[clip]\n", "error:"},
        // Numbers the data cannot hold, or that would be written as nan/inf.
        {"nan value", "[[clip]]\nstart = 1\nend = 2\n[[clip.track]]\nparam = \"camera.fov\"\nkeys = [[0, nan]]\n",
         ":20: error: key value nan is out of range"},
        {"infinite key time",
         "[[clip]]\nstart = 1\nend = 2\n[[clip.track]]\nparam = \"camera.fov\"\nkeys = [[-inf, 1]]\n",
         ":20: error: a key's time -inf is out of range"},
        {"value beyond float",
         "[[clip]]\nstart = 1\nend = 2\n[[clip.track]]\nparam = \"camera.position\"\nkeys = [[0, [1, 1e39, 2]]]\n",
         ":20: error: key value 1e+39 is out of range"},
        {"huge start", "[[clip]]\nstart = 1e300\nend = 1e301\n", ":16: error: 'start' 1e+300 is out of range"},
        {"huge key time", "[[clip]]\nstart = 1\nend = 2\n[[clip.track]]\nparam = \"camera.fov\"\nkeys = [[3e38, 1]]\n",
         ":20: error: a key's time 3e+38 is out of range"},
        // Windows outside the show.
        {"negative start", "[[clip]]\nstart = -3\nend = 2\n", ":15: error: the window starts at beat -3, before the show"},
        {"clip after the end", "[[clip]]\nstart = 5000\nend = 5001\n",
         ":15: error: clip starts at beat 5000, at or after the end of the show (beat 794"},
        {"effect after the end", "[[effect]]\nname = \"late\"\nkind = \"ShaderScene\"\nstart = 900\nend = 901\nscene = 38\n",
         ":15: error: effect 'late' starts at beat 900, at or after the end of the show"},
        {"repeat past the end", "[[clip]]\nstart = 100\nend = 101\nrepeat = 3\nevery = 400\n",
         ":15: error: clip (repeat 3) starts at beat 900, at or after the end of the show"},
        {"name with a line break",
         "[[clip]]\nstart = 1\nend = 2\n[[clip.track]]\nparam = \"camera\\nfov\\u0007\"\n",
         ":19: error: unknown parameter 'camera\\nfov\\x07'"},
        {"repeat before the start", "[[clip]]\nstart = 10\nend = 11\nrepeat = 3\nevery = -10\n",
         ":15: error: repeat 3 of this clip starts at beat -10, before the show"},
        {"name taken twice", "[[effect]]\nname = \"everything\"\nkind = \"ShaderScene\"\nstart = 1\nend = 2\nscene = 38\n",
         ":16: error: effect name 'everything' is taken already (by the effect at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write("show.toml", std::string(ValidShow) + "\n" + c.extra);
        // A new result for each case, so an error left from the case before cannot satisfy the
        // checks.
        timeline_compiler::Result result;
        EXPECT_FALSE(timeline_compiler::compileFiles({path}, result));
        // Searching backwards from position 0 can only match at the very start, so this tests that
        // the message begins with the file's path and a colon.
        EXPECT_EQ(result.error.rfind(path + ":", 0), 0u) << result.error;
        EXPECT_NE(result.error.find(c.expected), std::string::npos) << result.error;
        // An error stays on one line even when a name from the source contains a line break, which
        // is why that case expects it escaped.
        EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
    }
}

// Counts are 16-bit fields in the data: more is refused where it is written,
// never cut.
TEST_F(CompilerTest, CountsBeyondTheDataFieldsAreRefused) {
    std::string clips;
    // 70 tables of 1000 repeats make 70,000 clips. With an interval of 0 the repeats share beat 1,
    // so none passes the end of the show and the count is the only thing wrong. After 65 tables
    // there are 65,002 clips with the two effects' own; the 66th table crosses 65,535.
    for (int i = 0; i < 70; ++i) clips += "[[clip]]\nstart = 1\nend = 2\nrepeat = 1000\nevery = 0\n";
    std::string keys = "[[clip]]\nstart = 1\nend = 2\n[[clip.track]]\nparam = \"camera.fov\"\nkeys = [";
    for (int i = 0; i < 70000; ++i) keys += "[" + std::to_string(i) + ", 1],";
    keys += "]\n";
    struct Case {
        const char* what;
        std::string extra;
        const char* expected;
    };
    const Case cases[] = {
        // Clip 65536 of the data, after the two effects' own, comes from the
        // 66th clip table, at line 15 + 65 * 5.
        {"70,000 clips", clips, ":340: error: more than 65535 clips (effects included)"},
        {"70,000 keys in one track", keys, ":20: error: 70000 keys in one track, at most 65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write("show.toml", std::string(ValidShow) + "\n" + c.extra);
        timeline_compiler::Result result;
        EXPECT_FALSE(timeline_compiler::compileFiles({path}, result));
        EXPECT_EQ(result.error.rfind(path + ":", 0), 0u) << result.error;
        EXPECT_NE(result.error.find(c.expected), std::string::npos) << result.error;
    }
}

// A show must end: without an end effect its last picture would stay for good.
TEST_F(CompilerTest, ShowWithoutEndEffectIsRefused) {
    struct Case {
        const char* what;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"scene effects only", "[[effect]]\nkind = \"ShaderScene\"\nstart = 0\nend = 794\nscene = 38\nprobe = 1\n",
         ":1: error: the show has no end effect"},
        {"clips only", "\n[[clip]]\nstart = 1\nend = 2\n", ":1: error: the show has no end effect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write("show.toml", c.text);
        timeline_compiler::Result result;
        EXPECT_FALSE(timeline_compiler::compileFiles({path}, result));
        EXPECT_EQ(result.error.rfind(path + c.expected, 0), 0u) << result.error;
    }
}

// The generated source is written whole or not at all.
TEST_F(CompilerTest, OutputThatCannotBeWrittenSaysWhyAndLeavesNothing) {
    timeline_compiler::Result result;
    // The two failing writes and the good one below share this compiled data, so the test stops
    // here if there is none.
    ASSERT_TRUE(timeline_compiler::compileSources({{"effects.toml", ValidShow}}, result)) << result.error;
    struct Case {
        std::string path;
        const char* reason;
    };
    // The two paths fail at different moments. /dev/full is a Linux device that opens normally and
    // refuses the data with a full disk error, so a writer has to check its writes and not just
    // the opening. The second path cannot be opened, because its directory does not exist.
    const Case cases[] = {
        {"/dev/full", "No space left on device"},
        {(dir_ / "missing" / "ProjectData.cpp").string(), "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(encoder::writeSource(result.data, c.path.c_str(), "a test", &error));
        EXPECT_EQ(error, "cannot write " + c.path + ": " + c.reason);
    }
    const std::string good = (dir_ / "ProjectData.cpp").string();
    std::string error;
    ASSERT_TRUE(encoder::writeSource(result.data, good.c_str(), "a test", &error)) << error;
    std::vector<std::string> left;
    // The listing must hold the good file and nothing else: no temporary file beside it, and no
    // "missing" directory made for the failed path.
    for (const auto& entry : fs::directory_iterator(dir_)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"ProjectData.cpp"});
    // The label must be the same as in the write above, since it is passed to both calls. Equal
    // sizes show that the file was not cut short.
    EXPECT_EQ(fs::file_size(good), encoder::sourceText(result.data, "a test").size());
}

TEST_F(CompilerTest, FilesThatAreNotTimelineSourcesAreRefused) {
    const std::string show = write("show.toml", ValidShow);
    // A comment alone is valid TOML, so the refusal comes from the lack of tables and not from the
    // parser. The valid show is passed first, and the error still names the second file.
    const std::string empty = write("empty.toml", "# nothing yet\n");
    // A directory can carry the .toml ending too. Nothing is read from it, so its error has a path
    // but no line.
    fs::create_directory(dir_ / "folder.toml");
    const std::string folder = (dir_ / "folder.toml").string();
    timeline_compiler::Result result;
    EXPECT_FALSE(timeline_compiler::compileFiles({show, empty}, result));
    EXPECT_EQ(result.error, empty + ":1: error: no [[effect]] or [[clip]] in this file");
    EXPECT_FALSE(timeline_compiler::compileFiles({show, folder}, result));
    EXPECT_EQ(result.error, folder + ": error: cannot read the file (is a directory)");
}

// What may be meant compiles, with a warning naming the place.
TEST_F(CompilerTest, KeysOutsideTheirClipWarn) {
    const std::string path = write("show.toml", std::string(ValidShow) + R"(
[[clip]]
start = 10
end = 11
  [[clip.track]]
  param = "camera.fov"
  keys = [[0, 50], [500, 60], [600, 70]]
  [[clip.track]]
  param = "camera.shakeAmount"
  keys = [[-2, 1], [1, 0]]
)");
    timeline_compiler::Result result;
    ASSERT_TRUE(timeline_compiler::compileFiles({path}, result)) << result.error;
    // Three keys lie outside the clip, at 500, 600 and -2, but there are two warnings: 600 follows
    // 500 in the same track and adds none.
    ASSERT_EQ(result.warnings.size(), 2u);
    EXPECT_EQ(result.warnings[0], path + ":20: warning: key at 500 beats lies outside its clip (0 to 1 beats from the "
                                         "clip's start); it is never reached");
    EXPECT_EQ(result.warnings[1].rfind(path + ":23: warning: key at -2 beats", 0), 0u) << result.warnings[1];

    // The show itself compiles in silence.
    const std::string quiet = write("quiet.toml", ValidShow);
    // The result still holds the two warnings from above, so the empty list below also shows that
    // compiling clears what an earlier run left.
    ASSERT_TRUE(timeline_compiler::compileFiles({quiet}, result));
    EXPECT_TRUE(result.warnings.empty());
}

// The entry the editing tools use: texts in memory, errors as text, the
// process goes on.
TEST_F(CompilerTest, SourcesInMemoryCompileLikeFiles) {
    timeline_compiler::Result result;
    ASSERT_TRUE(timeline_compiler::compileSources({{"effects.toml", ValidShow}}, result)) << result.error;
    EXPECT_EQ(result.data.e, 2u);
    EXPECT_FALSE(timeline_compiler::compileSources({{"effects.toml", ValidShow}, {"bad.toml", "[[clip]]\nstart = nan\nend = 1\n"}}, result));
    EXPECT_EQ(result.error.rfind("bad.toml:2: error: 'start' nan is out of range", 0), 0u) << result.error;
}

TEST_F(CompilerTest, ProbeBeatWithoutEffectIsRefused) {
    // The scene effect stops at beat 150 and the end effect starts at 794. Probe 0, at beat 185.5,
    // falls in the gap, although no effect here mentions a probe.
    const std::string path = write("show.toml", R"(
[[effect]]
kind = "ShaderScene"
start = 0
end = 150
scene = 38
[[effect]]
kind = "End"
start = 794
end = 818
)");
    timeline_compiler::Result result;
    EXPECT_FALSE(timeline_compiler::compileFiles({path}, result));
    EXPECT_NE(result.error.find("probe 0 is captured at beat 185.5, but no scene effect covers that beat"),
              std::string::npos)
        << result.error;
}

TEST_F(CompilerTest, RoundTripThroughTheReader) {
    // The effect runs a quarter beat into the end effect at 794. So small an overlap compiles,
    // while the 1.5 beats in the table of bad sources are refused. The first key is at -1, before
    // the clip starts, which does not stop the compiler either.
    const std::string effects = write("effects.toml", R"(
# The whole show in one effect, with a camera move and a rocket.
[[effect]]
kind = "TwoMeshScene"
start = 0
end = 794.25
scene = "scene.spheres"
probe = 2
particles = "particles.emitter"
interpolation = "Hermite"
  [[effect.mesh]]
  mesh = "rocketship13"
  program = "mesh.material"
  textures = ["rocketship_base", "rocketship_bump", "rocketship_ao", "rocketship_material"]
  [[effect.track]]
  param = "camera.position"
  keys = [[-1, [0, 1, 2], 2], [4, [3, 4, 5], 3]]

[[effect]]
kind = "End"
start = 794
end = 818
)");
    // The repeats start at beats 8, 12 and 16. The second track has no keys at all, which is
    // allowed and must survive as an empty track.
    const std::string clips = write("clips.toml", R"(
[[clip]]
start = 8
end = 9
blend = "Multiply"
interpolation = "Step"
repeat = 3
every = 4
  [[clip.track]]
  param = "camera.fov"
  keys = [[0, 1.5]]
  [[clip.track]]
  param = "camera.up"
)");
    timeline_compiler::Result result;
    // The two files form one show: the clips alone would be refused for having no end effect.
    ASSERT_TRUE(timeline_compiler::compileFiles({effects, clips}, result)) << result.error;
    EXPECT_EQ(result.data.e, 2u);
    EXPECT_EQ(result.data.n, 5u);  // two effect clips, three repeats
    // The parameter table is written in full, however few parameters the show animates: 276
    // parameters with 471 components between them, the same counts as in the data linked into the
    // demo.
    EXPECT_EQ(result.data.p, 276u);
    EXPECT_EQ(result.data.s, 471u);
    EXPECT_EQ(result.data.f, 2u);

    const char* problem = nullptr;
    // The reader builds the timeline in the global demo state, so the checks from here on look
    // there and no longer at the compiler's result.
    ASSERT_TRUE(parseProjectArrays(result.data.ints.data(), result.data.ints.size(), result.data.floats.data(),
                                   result.data.floats.size(), &problem))
        << problem;
    DemoState& s = demoState();
    ASSERT_EQ(s.effects.count(), 2);
    const Clip& clip = s.effects[0]->clip;
    EXPECT_FLOAT_EQ(clip.endBeat, 794.25f);
    // Names from the source have become numbers, stored under a kind and a slot: the particles'
    // program is 37 and the mesh's program 32, the number the table of bad sources writes
    // directly.
    EXPECT_EQ(lookupBinding(clip, 3, 0), 39);
    EXPECT_EQ(lookupBinding(clip, 1, 0), 2);
    EXPECT_EQ(lookupBinding(clip, 4, 0), 37);
    EXPECT_EQ(lookupBinding(clip, 8, 0), 65535);  // no overlay
    EXPECT_EQ(lookupBinding(clip, 9, 0), 0);
    EXPECT_EQ(lookupBinding(clip, 10, 0), 32);
    // Slot 0 of this kind belongs to the overlay, so the mesh's four textures take slots 1 to 4.
    EXPECT_EQ(lookupBinding(clip, 8, 1), 0);
    EXPECT_EQ(lookupBinding(clip, 8, 4), 5);
    // Two sorts of absence differ: a binding written as "none" reads back as 65535, while one that
    // was never written, as for the second mesh here, gives -1.
    EXPECT_EQ(lookupBinding(clip, 9, 1), -1);
    const Track& track = clip.tracks[0];
    EXPECT_EQ(track.paramIndex, 8);
    EXPECT_FLOAT_EQ(track.keys[0].time, -1.0f);
    // Times are stored as differences from the key before, so this key is written as 5 and becomes
    // -1 + 5 = 4 when read.
    EXPECT_FLOAT_EQ(track.keys[1].time, 4.0f);
    // The optional third item of a key in the source is its tangent flags; the effect is Hermite,
    // and flags are stored for such clips.
    EXPECT_EQ(track.keys[1].tangentFlags, 3);
    EXPECT_FLOAT_EQ(track.keys[1].values[2], 5.0f);
    // The effects' own clips come first, at 0 and 1, so the repeats are clips 2 to 4 and this is
    // the last: 8 + 2 * 4 = 16. Starts are stored as differences too, and the first repeat's is
    // negative, from 794 back to 8.
    EXPECT_FLOAT_EQ(s.clips[4]->startBeat, 16.0f);
    EXPECT_EQ(s.clips[4]->blendMode, Multiply);
    EXPECT_EQ(s.clips[4]->tracks[1].keys.count(), 0);
}

}  // namespace
