// The studio's transport maths and its reading of shader sources, without
// a GPU.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "FileWatch.h"
#include "TimelineReload.h"
#include "ShaderSources.h"
#include "Transport.h"

namespace {

using namespace studio;
namespace fs = std::filesystem;

TEST(Transport, StepsOverTheGrid) {
    struct Case {
        float beat, unit;
        int direction;
        float expected;
    };
    // Forward goes to the next grid line strictly after the beat: 3.9 gives 4, but 4.0 gives 8.
    // Backward treats a beat just past a line as standing on it, so 8.2 gives 4 and 300.3 gives
    // 299, while 300.9 gives 300. Without that slack, a second press soon after a step back would
    // return to the same line during playback. Nothing goes below 0.
    const Case cases[] = {
        {0.0f, 4.0f, +1, 4.0f},    {3.9f, 4.0f, +1, 4.0f},   {4.0f, 4.0f, +1, 8.0f},  {10.0f, 4.0f, -1, 8.0f},
        {8.2f, 4.0f, -1, 4.0f},    {8.0f, 4.0f, -1, 4.0f},   {2.0f, 4.0f, -1, 0.0f},  {0.0f, 4.0f, -1, 0.0f},
        {300.3f, 1.0f, +1, 301.0f}, {300.3f, 1.0f, -1, 299.0f}, {300.9f, 1.0f, -1, 300.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(stepGrid(c.beat, c.unit, c.direction), c.expected)
            << "from " << c.beat << " by " << c.unit << " direction " << c.direction;
}

TEST(Transport, JumpsBetweenEffects) {
    // Out of order on purpose: both functions have to search the whole list and may not take the
    // first start that fits.
    const std::vector<float> starts = {64.0f, 0.0f, 32.0f, 96.0f};  // any order
    EXPECT_FLOAT_EQ(nextEffectStart(starts, 0.0f), 32.0f);
    EXPECT_FLOAT_EQ(nextEffectStart(starts, 40.0f), 64.0f);
    EXPECT_FLOAT_EQ(nextEffectStart(starts, 96.0f), 96.0f) << "no effect after the last: stay";
    EXPECT_FLOAT_EQ(previousEffectStart(starts, 40.0f), 32.0f) << "the start of the effect the playhead is in";
    // Only 0.2 beats past the start at 32, so the jump goes on to the start before it, while from
    // 40 it stops at 32.
    EXPECT_FLOAT_EQ(previousEffectStart(starts, 32.2f), 0.0f) << "just past a start: the one before";
    EXPECT_FLOAT_EQ(previousEffectStart(starts, 10.0f), 0.0f);
    // With no effects the jump goes to the beginning.
    EXPECT_FLOAT_EQ(previousEffectStart({}, 10.0f), 0.0f);
}

TEST(Transport, LoopWrapsBackIn) {
    // The loop is 32 beats long and half open: 288 belongs to it, 320 does not.
    const BeatWindow loop{288.0f, 320.0f};
    EXPECT_FLOAT_EQ(wrapIntoLoop(300.0f, loop), 300.0f);
    EXPECT_FLOAT_EQ(wrapIntoLoop(320.0f, loop), 288.0f) << "the end is outside";
    EXPECT_FLOAT_EQ(wrapIntoLoop(321.5f, loop), 289.5f) << "a late frame keeps its overshoot";
    // More than one length past the start: 360 - 288 = 72, which leaves 8 after two lengths of 32,
    // so the result is 296.
    EXPECT_FLOAT_EQ(wrapIntoLoop(360.0f, loop), 296.0f);
    // Eight beats before the start become eight before the end, 320 - 8 = 312. A plain remainder
    // of a negative number would stay negative and land outside the loop.
    EXPECT_FLOAT_EQ(wrapIntoLoop(280.0f, loop), 312.0f) << "before the start comes in from the end";
    // A length of zero leaves no remainder to take, so the beat has to come back unchanged.
    EXPECT_FLOAT_EQ(wrapIntoLoop(12.0f, BeatWindow{5.0f, 5.0f}), 12.0f) << "an empty loop holds nothing";
}

TEST(Transport, LoopTakesTheMarksOrTheEffect) {
    const BeatWindow effect{64.0f, 128.0f};
    // The two marks may be set in either order; the smaller becomes the start. They win over the
    // effect, which is used only while a mark is missing, given as -1.
    BeatWindow w = loopWindow(100.0f, 90.0f, &effect);
    EXPECT_FLOAT_EQ(w.start, 90.0f);
    EXPECT_FLOAT_EQ(w.end, 100.0f);
    w = loopWindow(100.0f, -1.0f, &effect);  // one mark only
    EXPECT_FLOAT_EQ(w.start, 64.0f);
    EXPECT_FLOAT_EQ(w.end, 128.0f);
    // With neither marks nor an effect the window is empty, which callers can tell by an end that
    // is not after the start.
    w = loopWindow(-1.0f, -1.0f, nullptr);
    EXPECT_FALSE(w.end > w.start);
    // The effect's own window stops where the next effect takes over.
    w = ownWindow({288.0f, 304.25f}, {272.0f, 288.0f, 304.0f, 320.0f});
    EXPECT_FLOAT_EQ(w.start, 288.0f);
    EXPECT_FLOAT_EQ(w.end, 304.0f);
    EXPECT_FLOAT_EQ(ownWindow({736.0f, 794.0f}, {794.0f}).end, 794.0f) << "no overlap: the window as it is";
}

TEST(Transport, SpeedStepsAndClock) {
    EXPECT_FLOAT_EQ(stepSpeed(1.0f, +1), 1.25f);
    EXPECT_FLOAT_EQ(stepSpeed(1.0f, -1), 0.75f);
    // The ends of the range hold: a step up from 2 and a step down from 0.25 change nothing.
    EXPECT_FLOAT_EQ(stepSpeed(2.0f, +1), 2.0f);
    EXPECT_FLOAT_EQ(stepSpeed(0.25f, -1), 0.25f);
    EXPECT_FLOAT_EQ(stepSpeed(0.3f, -1), 0.25f) << "between steps: the next one down";
    // One minute at normal speed adds 145 beats to 10; at half speed it adds 72.5, which gives
    // 82.5.
    EXPECT_FLOAT_EQ(advance(10.0f, 60.0, 1.0f), 155.0f) << "145 beats a minute";
    EXPECT_FLOAT_EQ(advance(10.0f, 60.0, 0.5f), 82.5f);
    EXPECT_FLOAT_EQ(advance(10.0f, 0.0, 2.0f), 10.0f);
}

// A scratch folder removed at the end.
struct Scratch {
    fs::path dir;
    Scratch() {
        // The test's name in the path keeps tests from sharing a folder. It is asked of GoogleTest
        // while a test runs, so a Scratch has to be made inside a test body.
        dir = fs::temp_directory_path() / ("studio-unit-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed never reached the destructor, and its old files would count as
        // part of the new test.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() { fs::remove_all(dir); }
    // The name may contain folders, which are made first because a stream does not create them.
    // The temporary stream closes at the end of its statement, so the text is on disk when this
    // returns.
    void write(const std::string& name, const std::string& text) const {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name) << text;
    }
};

TEST(ShaderSources, IncludesAreFollowedAndLinesMappedBack) {
    Scratch s;
    s.write("common/a.glsl", "float a() { return 1.0; }\n#include \"common/b.glsl\"\nfloat c;\n");
    s.write("common/b.glsl", "float b() { return 2.0; }\n");
    s.write("post/x.frag", "// x\n#include \"common/a.glsl\"\nout vec4 o;\nvoid main() { o = vec4(a()); }\n");
    const AssembledStage stage = assembleStage(s.dir.string(), "post/x.frag");
    ASSERT_TRUE(stage.error.empty()) << stage.error;
    // Files are listed in the order they are first met, and the place in the list is the number
    // used in the #line directives: 0 for the stage file, 1 for a.glsl, 2 for b.glsl.
    EXPECT_EQ(stage.files, (std::vector<std::string>{"post/x.frag", "common/a.glsl", "common/b.glsl"}));
    // The expected text has the includes put in place but no #line directives, so this compares
    // the code without the bookkeeping.
    EXPECT_EQ(significantLines(stage.text),
              "// x\nfloat a() { return 1.0; }\nfloat b() { return 2.0; }\nfloat c;\nout vec4 o;\nvoid main() { o = "
              "vec4(a()); }\n");
    // After an include the including file's numbering goes on.
    EXPECT_NE(stage.text.find("#line 3 1\nfloat c;"), std::string::npos) << stage.text;
    EXPECT_NE(stage.text.find("#line 3 0\nout vec4 o;"), std::string::npos) << stage.text;

    const std::vector<std::string> files = {"shaders/post/x.frag", "shaders/common/a.glsl"};
    EXPECT_EQ(mapInfoLog("1:3(7): error: syntax error, unexpected '}'\n0:4(1): warning: unused\n", files, "",
                         "shaders/post/x.frag"),
              "shaders/common/a.glsl:3: error: syntax error, unexpected '}'\nshaders/post/x.frag:4: warning: unused\n");
    // Another driver's form, with the line in brackets after the file number. It has to come out
    // in the same shape as the one above.
    EXPECT_EQ(mapInfoLog("0(12) : error C0000: bad\n", files, "", "x"), "shaders/post/x.frag:12: error C0000: bad\n");
    // A message without a position gets the last argument as its prefix, so that it still says
    // which program it belongs to.
    EXPECT_EQ(mapInfoLog("error: no main\n", files, "", "program 3"), "program 3: error: no main\n");
}

TEST(ShaderSources, MissingIncludeNamesTheLine) {
    Scratch s;
    s.write("post/y.frag", "void f();\n\n#include \"common/gone.glsl\"\n");
    const AssembledStage stage = assembleStage(s.dir.string(), "post/y.frag");
    EXPECT_EQ(stage.error, "post/y.frag:3: error: cannot read included file common/gone.glsl");
    EXPECT_TRUE(stage.text.empty());
}

TEST(FileWatch, ReportsChangedNewAndRemovedFilesOnceSettled) {
    Scratch s;
    s.write("a.toml", "1");
    s.write("b.toml", "2");
    s.write("notes.txt", "x");
    FileWatch watch;
    // The files present now are the starting point, so the first look reports nothing. Only names
    // ending in .toml are followed, which keeps notes.txt out of the results below.
    watch.watch(s.dir.string(), {".toml"}, false);
    EXPECT_TRUE(watch.changes().empty());
    // The new text is longer than the old one, so the change shows in the size even if both writes
    // get the same time stamp.
    s.write("a.toml", "11");
    s.write("c.toml", "3");
    fs::remove(s.dir / "b.toml");
    s.write("notes.txt", "yy");
    EXPECT_TRUE(watch.changes().empty()) << "first seen: not yet settled";
    EXPECT_TRUE(watch.settling());
    // The second look finds the same state as the first, and the changed, the new and the removed
    // file are reported together in one set.
    EXPECT_EQ(watch.changes(), (std::set<std::string>{"a.toml", "b.toml", "c.toml"})) << "the same on two looks";
    EXPECT_FALSE(watch.settling());
    EXPECT_TRUE(watch.changes().empty());
}

TEST(FileWatch, AFileStillBeingWrittenIsNeverReported) {
    Scratch s;
    s.write("a.toml", "");
    FileWatch watch;
    watch.watch(s.dir.string(), {".toml"}, false);
    std::string text;
    for (int piece = 0; piece < 6; ++piece) {
        text += "line " + std::to_string(piece) + "\n";
        // The text is longer on each round, so each look differs from the last and the wait for
        // two equal looks starts again.
        s.write("a.toml", text);  // grows between every two looks
        EXPECT_TRUE(watch.changes().empty()) << "after piece " << piece;
    }
    EXPECT_EQ(watch.changes(), std::set<std::string>{"a.toml"});
    // A rewrite of the same size shows in the time alone.
    s.write("a.toml", std::string(text.size(), 'x'));
    // The time is moved by hand because the rewrite may fall within the file system's time
    // resolution, and the size gives nothing away here.
    fs::last_write_time(s.dir / "a.toml", fs::last_write_time(s.dir / "a.toml") + std::chrono::seconds(5));
    EXPECT_TRUE(watch.changes().empty());
    EXPECT_EQ(watch.changes(), std::set<std::string>{"a.toml"});
}

TEST(FileWatch, CapturesAreNumberedRatherThanOverwritten) {
    Scratch s;
    const std::string stem = (s.dir / "frame-296").string();
    EXPECT_EQ(numberedPath(stem, ".png"), stem + ".png");
    s.write("frame-296.png", "1");
    // The plain name counts as the first, so the first number added is 2. The function only picks
    // a free name; the test writes the file itself before asking again.
    EXPECT_EQ(numberedPath(stem, ".png"), stem + "-2.png");
    s.write("frame-296-2.png", "2");
    EXPECT_EQ(numberedPath(stem, ".png"), stem + "-3.png");
}

// A whole folder replaced at once (a checkout) stays a line of the display.
TEST(FileWatch, ManyChangedFilesAreCountedNotListed) {
    struct Case {
        std::set<std::string> files;
        std::string expected;
    };
    // Up to three names are written out, in the sorted order of the set, each with the prefix. Of
    // five files three are named and the other two are counted.
    for (const Case& c : {Case{{"a.frag"}, "shaders/a.frag"},
                          Case{{"a.frag", "b.glsl", "c.vert"}, "shaders/a.frag, shaders/b.glsl, shaders/c.vert"},
                          Case{{"a.frag", "b.glsl", "c.vert", "d.vert", "e.geom"},
                               "shaders/a.frag, shaders/b.glsl, shaders/c.vert and 2 more"}})
        EXPECT_EQ(changedFilesText(c.files, "shaders/"), c.expected);
}

TEST(TimelineText, SyntaxErrorsNameTheLineOfTheMistake) {
    struct Case {
        const char* text;
        int line;
    };
    const Case cases[] = {
        // An unclosed list: the parser notices it only at the next line's value.
        {"[[effect]]\nname = \"a\"\nkeys = [[0, 1], [2, 3]\n\n# note\nend = 4\n", 3},
        {"[[effect]]\n  [[effect.track]]\n  keys = [[0, 45], [2.5, 1]\n  [[effect.track]]\n", 3},
        {"[[effect]]\r\nkeys = [[0, 1]\r\nend = 4\r\n", 2},
        // Mistakes the parser meets where they are.
        {"[[effect]]\nname = \n\nstart = 3\n", 2},
        {"[[effect]]\nname = \"a\"\nstart = 3 4\n", 3},
        {"[[effect]]\nkeys = [[0, 1] [2, 3]]\n", 2},
        {"[[effect]\nname = \"a\"\n", 1},
    };
    for (const Case& c : cases) {
        const std::string error = syntaxError("t.toml", c.text);
        EXPECT_EQ(error.rfind("t.toml:" + std::to_string(c.line) + ": error: ", 0), 0u) << c.text << "\n" << error;
    }
    // A list over several lines with a comma after its last item is valid TOML, so the search for
    // unclosed lists must not report it. An empty result means no error.
    EXPECT_EQ(syntaxError("t.toml", "[[effect]]\nkeys = [\n  [0, 1],\n  [1, 2],\n]\n"), "");
}

TEST(TimelineText, UnknownParametersGetTheNearestNames) {
    const std::vector<std::string> known = {"sky.zenith", "sky.horizon", "sun.colour", "fog.colour", "camera.fov"};
    EXPECT_EQ(nearestNames("sky.zentih", known), std::vector<std::string>{"sky.zenith"});
    // The part after the dot is enough for a match, and up to three names may come back; only the
    // two that fit do, in the order of the known list.
    EXPECT_EQ(nearestNames("colour", known, 3), (std::vector<std::string>{"sun.colour", "fog.colour"}));
    EXPECT_EQ(nearestNames("camera.fovy", known), std::vector<std::string>{"camera.fov"});
    // When nothing is close the list is empty, rather than offering the least distant name.
    EXPECT_TRUE(nearestNames("particles.count", known).empty());
    EXPECT_EQ(withSuggestions("e.toml:4: error: unknown parameter 'sky.zentih'"),
              "e.toml:4: error: unknown parameter 'sky.zentih' (did you mean 'sky.zenith'?)");
    // Only messages about an unknown parameter get a suggestion; others pass through unchanged.
    EXPECT_EQ(withSuggestions("e.toml:4: error: unknown field 'x' in track"),
              "e.toml:4: error: unknown field 'x' in track");
}

}  // namespace
