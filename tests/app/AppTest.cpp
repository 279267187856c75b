// The shell's own logic: the music clock, the loading bar, the settings
// dialog's list, the context check and the software renderer's report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/DemoMain.h"
#include "app/GlEntryPoints.h"
#include "app/LoadingReport.h"
#include "app/ProgressScreen.h"
#include "app/SettingsDialog.h"
#include "common/Display.h"
#include "common/Progress.h"

namespace {

// ---------------------------------------------------------------- clock

TEST(MusicClock, DividesThePositionAsUnsignedInDoublePrecision) {
    // Expected beats are worked out in double and narrowed to float once, so a clock that divides
    // in single precision can round to a different value.
    struct Case {
        uint32_t position;
        float beat;
    };
    // The positions are chosen at the edges: 18248 and 18249 lie on either side of one beat,
    // 2147483648 is the first value that would be negative as a signed 32-bit integer, and
    // 4294967295 is the largest position.
    const Case cases[] = {
        {0, 0.0f},
        {18248, static_cast<float>(18248.0 / 18248.27734375)},
        {18249, static_cast<float>(18249.0 / 18248.27734375)},
        {2147483648u, static_cast<float>(2147483648.0 / 18248.27734375)},
        {4294967295u, static_cast<float>(4294967295.0 / 18248.27734375)},
    };
    for (const Case& c : cases) EXPECT_EQ(beatFromPosition(c.position), c.beat) << c.position;
    EXPECT_LT(beatFromPosition(18248), 1.0f);
    EXPECT_GT(beatFromPosition(18249), 1.0f);
    // 2147483648 / 18248.277 is about 117681, so a signed reading of the position would give a
    // large negative beat and fail here.
    EXPECT_GT(beatFromPosition(2147483648u), 117000.0f);
    // 145 beats per minute at 44100 Hz, on the single-precision constant.
    EXPECT_EQ(SamplesPerBeat, 18248.277f);
    // 44100 * 60 / 145 is 18248.27586, while the constant holds 18248.27734375. Replacing it by
    // the exact quotient would shift beats slightly, so the difference is pinned.
    EXPECT_NE(static_cast<double>(SamplesPerBeat), 44100.0 * 60.0 / 145.0);
}

// ---------------------------------------------------------------- loading bar

std::vector<int32_t> litCells(float fraction) {
    // Gathers the indices in ascending order, so back() is the furthest lit cell. Colour 0 can
    // stand for unlit because the grey ramp stays near 0.75 or above.
    std::vector<int32_t> lit;
    for (int32_t i = 0; i < ProgressCellCount; ++i)
        if (progressCellColour(i, fraction) != 0.0f) lit.push_back(i);
    return lit;
}

TEST(ProgressBar, LightsTheCellsTheFractionHasReached) {
    EXPECT_EQ(progressTotalFor(33), 123u);
    // The first bar: cell 0 only.
    EXPECT_EQ(progressFraction(0, 123), 0.0f);
    // The comparison includes equality: a fraction of 0 already reaches cell 0, so the bar is
    // never wholly dark.
    EXPECT_EQ(litCells(0.0f), std::vector<int32_t>{0});
    // After 61 of 123 steps: fraction 0.5, cells 0 to 57.
    const float half = progressFraction(61, 123);
    // The fraction is taken over total - 1 steps: 61 / 122 is exactly 0.5, and the last step, 122,
    // gives exactly 1.
    EXPECT_EQ(half, 0.5f);
    const auto lit = litCells(half);
    ASSERT_EQ(lit.size(), 58u);
    EXPECT_EQ(lit.back(), 57);
    // The last bar: all of them.
    EXPECT_EQ(progressFraction(122, 123), 1.0f);
    EXPECT_EQ(litCells(1.0f).size(), 115u);
}

TEST(ProgressBar, FollowsTheWorkAsWeighedNotTheSteps) {
    LoadingWork work;
    work.begin(123);
    // Before any weighing each step has the same share, so the weighed bar must agree exactly with
    // the plain fraction.
    for (uint32_t k = 0; k < 123; ++k) EXPECT_EQ(static_cast<float>(work.fraction(k)), progressFraction(k, 123)) << k;

    // Five probe steps after 85 others, each as long as 100 usual steps:
    // they get 500 of the 617 shares, and the bar moves through each of them.
    work.weigh(0, 85, 5, 100.0);
    // 123 steps have 122 intervals between them. Five of them now weigh 100 and the other 117
    // weigh 1, which gives 117 + 500 = 617 shares. The heavy intervals run from step 84 to step
    // 89.
    EXPECT_EQ(work.fraction(0), 0.0);
    EXPECT_NEAR(work.fraction(84), 84.0 / 617.0, 1e-12);
    EXPECT_NEAR(work.fraction(89) - work.fraction(84), 500.0 / 617.0, 1e-12);
    double last = work.fraction(84);
    // The second argument is the part of the current step already done. Each tenth must move the
    // bar forward, and a full 1.0 must land where the next step begins, so there is no jump
    // between steps.
    for (int tenth = 1; tenth <= 10; ++tenth) {
        const double f = work.fraction(84, tenth / 10.0);
        EXPECT_GT(f, last) << tenth;
        last = f;
    }
    EXPECT_DOUBLE_EQ(last, work.fraction(85));
    EXPECT_EQ(work.fraction(122), 1.0);

    // Told after the first probe that the rest come quicker: what was shown
    // stays, and the rest of the bar is shared out among what is left.
    const double shown = work.fraction(85);
    // A new estimate must not move the bar backwards. At step 85 it stands at (84 + 100) / 617,
    // about 0.298; the 37 intervals left up to step 122 now weigh 1 each and share the remaining
    // 0.702, about 0.019 apiece.
    work.weigh(86, 0, 4, 1.0);
    EXPECT_DOUBLE_EQ(work.fraction(85), shown);
    EXPECT_NEAR(work.fraction(86) - shown, (1.0 - shown) / 37.0, 1e-12);
    EXPECT_EQ(work.fraction(122), 1.0);
}

TEST(ProgressBar, GreyRampUsesItsOwnPiAndBlackForUnlitCells) {
    EXPECT_EQ(progressCellGrey(0), 0.75f);
    // Compared exactly, with the arithmetic in float and the factor 3.1459 rather than pi. The
    // looser checks below would not tell the two factors apart.
    for (int32_t i = 0; i < ProgressCellCount; ++i) {
        const float f = static_cast<float>(i) / 115.0f;
        const float angle = 3.1459f * f;
        EXPECT_EQ(progressCellGrey(i), 0.75f + 0.25f * std::sin(angle)) << i;
    }
    EXPECT_GT(progressCellGrey(57), 0.9999f);
    // Cell 114 has the angle 3.1459 * 114 / 115 = 3.1185, whose sine is about 0.023, so the grey
    // is 0.75 + 0.25 * 0.023 = 0.756.
    EXPECT_NEAR(progressCellGrey(114), 0.756f, 0.001f);
    // The last cell needs more than 0.99, since 114 / 115 is 0.9913; it lights only at the very
    // end of the bar.
    EXPECT_EQ(progressCellColour(114, 0.99f), 0.0f);
    EXPECT_EQ(progressCellColour(114, 1.0f), progressCellGrey(114));
}

// ---------------------------------------------------------------- dialog list

struct Mode {
    int32_t width, height, bits;
};
// The table behind tableSource. It is global because the mode source is a plain function without a
// context argument.
std::vector<Mode> gModes;

// Plays the part of the system's mode enumeration. An index outside the table returns false and
// leaves mode untouched.
bool tableSource(int32_t index, platform::DisplayModeInfo* mode) {
    if (index < 0 || index >= static_cast<int32_t>(gModes.size())) return false;
    *mode = platform::DisplayModeInfo{gModes[index].width, gModes[index].height, gModes[index].bits};
    return true;
}

// The render and display sizes are globals shared by the whole test process, so they are put back
// to 1280 x 720 both before and after each test.
class SettingsListTest : public ::testing::Test {
protected:
    void SetUp() override { resetSizes(); }
    void TearDown() override { resetSizes(); }
    static void resetSizes() {
        renderWidth = displayWidth = 1280;
        renderHeight = displayHeight = 720;
    }
    // Runs the collection over the given modes and returns the entries as text. It also leaves
    // displayModes and displayModeCount filled, which preselectedDisplayMode and applyDisplayMode
    // then work on, so it must be called before them.
    static std::vector<std::string> listed(const std::vector<Mode>& modes) {
        gModes = modes;
        collectDisplayModes(&tableSource);
        std::vector<std::string> texts;
        for (int32_t i = 0; i < displayModeCount; ++i) {
            char text[32];
            formatDisplayMode(displayModes[i], text, sizeof text);
            texts.push_back(text);
        }
        return texts;
    }
};

TEST_F(SettingsListTest, ListsThirtyTwoBitSizesFoldingRepeatsOfTheLastOne) {
    struct Case {
        std::vector<Mode> modes;
        std::vector<std::string> entries;
        int32_t preselected;
    };
    const Case cases[] = {
        // The same size at two refresh rates: one entry, preselected.
        {{{1280, 720, 32}, {1280, 720, 32}}, {"1280 x 720"}, 0},
        // 16-bit modes never appear; without 1280 x 720 the closest is
        // preselected.
        {{{800, 600, 16}, {1024, 768, 32}, {1280, 720, 16}}, {"1024 x 768"}, 0},
        // Only the last listed size is compared: a size that comes back is
        // listed again, and the last matching entry is preselected.
        {{{1280, 720, 32}, {1920, 1080, 32}, {1280, 720, 32}, {1280, 720, 32}},
         {"1280 x 720", "1920 x 1080", "1280 x 720"},
         2},
        {{{1280, 720, 16}, {1280, 720, 32}, {1366, 768, 32}}, {"1280 x 720", "1366 x 768"}, 0},
        {{}, {}, -1},
    };
    for (const Case& c : cases) {
        // This call also refills the list the next line looks at; swapping the two would test the
        // previous case's modes.
        EXPECT_EQ(listed(c.modes), c.entries);
        EXPECT_EQ(preselectedDisplayMode(), c.preselected);
    }
}

TEST_F(SettingsListTest, WithoutTheRecommendedSizeTheClosestIsPreselected) {
    struct Case {
        const char* what;
        std::vector<Mode> modes;
        int32_t preselected;
    };
    // The recommended size has 921600 pixels. In the case without 16:9, 1024 x 768 is 135168
    // pixels away and 1280 x 1024 is 389120 away, so index 2 wins. 1366 / 768 is 1.7786 against
    // 1.7778, so the ratio test needs some tolerance.
    const Case cases[] = {
        {"16:9 before a nearer 4:3", {{1920, 1080, 32}, {1280, 800, 32}, {1024, 768, 32}}, 0},
        {"the nearer of two 16:9 sizes", {{1920, 1080, 32}, {1366, 768, 32}, {1024, 576, 32}}, 1},
        {"1366 x 768 counts as 16:9", {{1280, 1024, 32}, {1366, 768, 32}}, 1},
        {"no 16:9: the nearest number of pixels", {{1600, 1200, 32}, {1280, 1024, 32}, {1024, 768, 32}, {800, 600, 32}}, 2},
        {"a single mode", {{640, 480, 32}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        listed(c.modes);
        EXPECT_EQ(preselectedDisplayMode(), c.preselected);
    }
}

TEST_F(SettingsListTest, StopsAtFourThousandNinetySixEntries) {
    std::vector<Mode> many;
    // Every width differs from the one before it, so nothing is folded and entry i keeps width 640
    // + i. The last entry kept therefore proves that the surplus was dropped from the end.
    for (int32_t i = 0; i < 5000; ++i) many.push_back(Mode{640 + i, 480, 32});
    listed(many);
    EXPECT_EQ(displayModeCount, MaxDisplayModes);
    EXPECT_EQ(displayModes[MaxDisplayModes - 1].width, 640 + MaxDisplayModes - 1);
}

TEST_F(SettingsListTest, OkSetsTheSizesOfTheChosenEntry) {
    struct Case {
        int32_t width, height;
        int32_t renderWidth, renderHeight, displayHeight;
    };
    const Case cases[] = {
        {1366, 768, 1366, 768, 768},    // 1366 * 9 / 16 = 768.375, truncated
        {1280, 1024, 1280, 720, 1024},  // letterboxed with bands of 152 pixels
        {1920, 1200, 1920, 1080, 1200},
    };
    for (const Case& c : cases) {
        // Without the reset, a size left by the previous case could hide an applyDisplayMode that
        // sets nothing.
        resetSizes();
        listed({{c.width, c.height, 32}});
        applyDisplayMode(0);
        EXPECT_EQ(renderWidth, c.renderWidth);
        EXPECT_EQ(renderHeight, c.renderHeight);
        EXPECT_EQ(displayHeight, c.displayHeight);
        const Viewport v = letterboxViewport();
        // The bands above and below are equal: for 1920 x 1200 the picture is 1080 high and starts
        // at (1200 - 1080) / 2 = 60.
        EXPECT_EQ(v.y, (c.displayHeight - c.renderHeight) / 2);
        EXPECT_EQ(v.x, 0);
    }
    // OK with nothing selected keeps 1280 x 720.
    resetSizes();
    listed({{1024, 768, 32}});
    // The list holds another size on purpose, so falling back to entry 0 would show.
    applyDisplayMode(-1);
    EXPECT_EQ(renderWidth, 1280);
    EXPECT_EQ(renderHeight, 720);
    EXPECT_EQ(displayHeight, 720);
}

// ---------------------------------------------------------------- context

TEST(GlContextCheck, NeedsFourThreeInTheCompatibilityProfile) {
    struct Case {
        const char* version;
        int profileMask;
        bool serves;
    };
    // In OpenGL's profile mask bit 1 means core and bit 2 compatibility. A mask of 0 is accepted
    // with version 4.6.0, so only the version text can rule out the ES context.
    const Case cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 2, true},
        {"4.3.0 NVIDIA 535.0", 2, true},
        {"4.6.0", 0, true},
        {"4.2.0", 2, false},
        {"3.3 (Compatibility Profile) Mesa", 2, false},
        {"4.5 (Core Profile) Mesa 22.3.6", 1, false},
        {"OpenGL ES 3.2 Mesa", 0, false},
        {nullptr, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(glContextProblem(c.version, c.profileMask) == nullptr, c.serves) << (c.version ? c.version : "null");
    // Two listed names are longer than the names asked for below, so a bare substring search would
    // report extensions that are not there. Whole words must match, including the last one, which
    // has no space after it.
    const char* extensions = "GL_ARB_debug_output_x GL_KHR_debug GL_ARB_transform_feedback3";
    EXPECT_TRUE(hasGLExtension(extensions, "GL_KHR_debug"));
    EXPECT_TRUE(hasGLExtension(extensions, "GL_ARB_transform_feedback3"));
    EXPECT_FALSE(hasGLExtension(extensions, "GL_ARB_debug_output"));
    EXPECT_FALSE(hasGLExtension(extensions, "GL_ARB_transform_feedback"));
    EXPECT_FALSE(hasGLExtension(nullptr, "GL_KHR_debug"));
}

// ------------------------------------------------------- loading report

// The report of a loading whose probes are rendered, or read from the cache.
std::string reportFor(const char* renderer, bool probesRendered) {
    std::FILE* out = std::tmpfile();
    LoadingReport report;
    report.begin(renderer, out);
    // "probes" is reported twice, and the report has to tell the two apart by order, even when
    // "probe rendering" is left out.
    for (const char* stage : {"programs", "probes", "textures", "meshes", "timeline", "probe rendering", "probes",
                              "warm-up"})
        if (probesRendered || std::strcmp(stage, "probe rendering") != 0) report.stage(stage);
    std::string text(4096, '\0');
    // The same stream was just written to, and C requires a repositioning call before reading from
    // it.
    std::rewind(out);
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    return text;
}

TEST(LoadingReport, SoftwareRenderersGetTheNoteAndEveryStageHardwareNothing) {
    struct Case {
        const char* renderer;
        bool software;
    };
    // The AMD string contains "LLVM" and the Intel one "Mesa", so neither word alone may mark a
    // renderer as software. An empty or null name counts as hardware.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa swrast", true},
        {"AMD Radeon RX 6800 XT (navi21, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderer != nullptr ? c.renderer : "(no renderer string)");
        EXPECT_EQ(isSoftwareRenderer(c.renderer), c.software);
        for (const bool rendered : {true, false}) {
            const std::string text = reportFor(c.renderer, rendered);
            if (!c.software) {
                EXPECT_EQ(text, "");
                continue;
            }
            // The note first, naming the renderer; then one line per stage,
            // the two probe stages told apart, and the many minutes only
            // where the probes are rendered, before their stage.
            ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), rendered ? 9 : 8) << text;
            const std::string note = text.substr(0, text.find('\n'));
            EXPECT_NE(note.find(c.renderer), std::string::npos) << note;
            const std::size_t minutes = text.find("many minutes");
            EXPECT_EQ(minutes != std::string::npos, rendered) << text;
            if (rendered) {
                EXPECT_LT(minutes, text.find("loaded probe capture and filtering"));
            }
            // The capture and filtering line is expected in both runs: the second "probes" stage
            // carries that name even when the probes come from the cache.
            for (const char* stage : {"loaded programs in ", "loaded probe records in ", "loaded warm-up in ",
                                      "loaded probe capture and filtering in "})
                EXPECT_NE(text.find(stage), std::string::npos) << stage;
        }
    }
}

}  // namespace
