// A studio session running headless over scratch copies of the shaders and
// a timeline of the test's own: edits to a timeline source and to a shader
// (and to a file that shader includes) change the frame; a broken edit
// keeps the last good frame and names the file and line; fixing it
// recovers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "KeyWriter.h"
#include "Studio.h"
#include "TimelineReload.h"
#include "app/DemoMain.h"
#include "common/Display.h"
#include "common/GlApi.h"
#include "content/ParamCatalogue.h"
#include "gpu/BindingTable.h"
#include "gpu/EnvProbes.h"
#include "gpu/ImageUnits.h"
#include "gpu/Programs.h"
#include "graph/PostPipeline.h"
#include "graph/RenderGraph.h"
#include "platform/HeadlessGl.h"
#include "platform/Platform.h"
#include "scenes/SceneEffects.h"
#include "timeline/Effect.h"
#include "timeline/Timeline.h"

namespace {

namespace fs = std::filesystem;
using Pixel = std::array<int, 4>;

constexpr int32_t Width = 256;
constexpr int32_t Height = 144;

// One session is built for the whole suite and handed from test to test, so each test starts from
// the files, playhead, speed and parameters the one before left. That is why most tests write
// their own timeline first, and why the order of the tests matters: the first expects green 64
// from an include of 0.25, while the last expects 128 because the shader test ends with 0.5.
class LiveStudio : public ::testing::Test {
protected:
    static inline bool loaded = false;
    static inline studio::Studio* session = nullptr;
    static inline fs::path root;
    static inline std::string paramName;  // a parameter the composite program reads
    // Stays -1 until the search in SetUpTestSuite finds a binding; that value ends the search loop
    // and later decides whether the suite can run. writeComposite() puts it into the shader text,
    // so it has to be set before the first composite is written.
    static inline int32_t paramLocation = -1;
    // Counts the writes of the whole suite, so that the time stamp write() sets moves further
    // ahead of the clock each time and two quick edits never share one.
    static inline int edits = 0;
    // Tells a broken setup from a machine without OpenGL: text here makes each test fail with it,
    // while an empty text with loaded still false makes the tests skip.
    static inline std::string problem;

    // The steps depend on each other: the context comes before the GL work, the programs before
    // the search for a parameter, that parameter before the sources that name it, and a loaded
    // timeline before the session starts. An early return leaves loaded false, and SetUp() then
    // keeps the test bodies from running.
    static void SetUpTestSuite() {
        const char* sourceDir = std::getenv("QUORVANE_SOURCE_DIR");
        if (sourceDir == nullptr) {
            problem = "QUORVANE_SOURCE_DIR is not set (run through CTest)";
            return;
        }
        // Returns with problem still empty, which SetUp() turns into a skip rather than a failure.
        if (!platform::createHeadlessGLContext()) return;
        for (int i = 0; i < GlEntryPointCount; ++i) glEntryPoints[i] = platform::headlessProcAddress(glEntryPointNames[i]);

        // The process id keeps two runs at the same time out of each other's folder; the removal
        // that follows clears what an ended process with the same id may have left.
        root = fs::temp_directory_path() / ("studio-live-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "src/content/timeline");
        // Only the shaders are copied. The timeline folder starts empty and is filled by
        // writeTimeline(), so the real sources are neither read for the show nor changed by the
        // edits.
        fs::copy(fs::path(sourceDir) / "shaders", root / "shaders", fs::copy_options::recursive);

        displayWidth = renderWidth = Width;
        displayHeight = renderHeight = Height;
        GLuint framebuffer = 0, colour = 0;
        glGenFramebuffers(1, &framebuffer);
        glGenRenderbuffers(1, &colour);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        // Eight bits a channel make the expected numbers simple: the shader's value times 255. A
        // key of 20 is written as 20 / 100 and read back as 51.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, Width, Height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        // frame() reads its pixel from this framebuffer, so the studio's picture has to end up
        // here instead of in a window.
        screenFramebuffer = framebuffer;

        studio::useOneFunctionPerCompile();  // as the studio does before its loading
        // What the session needs of the loading sequence: the programs, the
        // probes' textures (left black) and the shared images. The timeline
        // is the scratch sources' (below).
        buildPrograms();
        createProbeTextures(defaultProbe);
        createProbes();
        for (EnvProbe* probe : demoState().envProbes) createProbeTextures(*probe);
        createSharedImages();
        registerEffectKinds(sceneEffectKinds);
        buildRenderGraphs();

        // A one-float parameter the final composite reads, and its location.
        const int32_t composite = demoState().postGraph->nodes[compositePassIndex]->program();
        // Goes through the composite's own slice of the shared binding table, from bindingStart
        // for bindingCount entries, and stops at the first one that yields a usable parameter.
        for (int32_t k = 0; k < bindingCount[composite] && paramLocation < 0; ++k) {
            const UniformBinding& b = uniformBindings[bindingStart[composite] + k];
            // writeComposite() declares the parameter as a plain float, so wider bindings cannot
            // serve; locations from 999 up are passed over too.
            if (b.componentCount != 1 || b.location >= 999) continue;
            int32_t offset = 0;  // parameters follow each other in index order
            for (const ParamInfo& info : paramCatalogue) {
                const std::string name = info.name;
                // Finds the name by position, since the binding holds only an offset: with
                // component counts 3, 1 and 1 the parameters start at 0, 3 and 4, so a binding at
                // offset 3 is the second one. When the name found starts with "camera." or
                // "time.", paramLocation stays -1 and the outer loop tries the next binding.
                if (offset == b.offset && name.rfind("camera.", 0) != 0 && name.rfind("time.", 0) != 0) {
                    paramName = name;
                    paramLocation = b.location;
                }
                offset += info.componentCount;
            }
        }
        if (paramLocation < 0) {
            problem = "the final composite reads no single-float parameter to show";
            return;
        }
        // From here on the sources contain paramName and paramLocation, so these writes cannot
        // move above the search. The key of 20 gives the red of 51 that the first test expects.
        writeTimeline(20);
        writeInclude("0.25");
        writeComposite("");
        // A scene program that costs nothing: the picture comes from the
        // composite alone. Built once per pass, as the real scenes are.
        writeGround("0.0");
        // The show the loading drew the probes with: a build of these sources.
        std::vector<std::string> files;
        std::string error;
        // The swap is tried only when the source list could be read, because files is its input.
        if (!studio::timelineSources((root / "src/content/timeline").string(), &files, &error) ||
            !studio::swapTimeline(files).ok) {
            problem = "the test's timeline does not load: " + error;
            return;
        }
        studio::StudioOptions options;
        options.sharedContext = {platform::createHeadlessSharedContext, platform::makeHeadlessContextCurrent,
                                 platform::deleteHeadlessSharedContext, platform::headlessProcAddress};
        options.sourceRoot = root.string();
        options.beat = 10.0f;
        // Paused at beat 10 without music, the playhead moves only when a test moves it, so the
        // tests can compare beats exactly.
        options.paused = true;
        options.music = false;
        // With no quiet time an error is reported within the same frame() call that finds the
        // edit. The test of half-written files raises this for a while and sets it back to zero.
        options.errorQuietSeconds = 0.0;
        options.noticeSeconds = 0.0;
        session = new studio::Studio();
        session->start(options);
        loaded = true;
    }

    static void TearDownTestSuite() {
        delete session;  // its worker context first, while the test's context is there
        session = nullptr;
        // root is still empty when setup returned before naming the folder, and then there is
        // nothing to remove. A session that was never made is a null pointer, which delete
        // accepts.
        if (!root.empty()) fs::remove_all(root);
        // The context goes before the process ends, and with it the
        // driver's threads: the leak check at exit then stops only ours.
        platform::destroyHeadlessGLContext();
    }

    // FAIL and GTEST_SKIP both return from here, and GoogleTest then leaves out the test body, so
    // no test touches a null session. The problem is checked first because a setup that failed
    // also leaves loaded false.
    void SetUp() override {
        if (!problem.empty()) FAIL() << problem;
        if (!loaded) GTEST_SKIP() << "no headless OpenGL";
    }

    // Writes a file so that the watch surely sees it changed, even within
    // the file system's time resolution.
    static void write(const fs::path& path, const std::string& text) {
        // The stream is a temporary, closed and flushed at the end of this statement. It has to be
        // closed before the time is set below, or the late flush would replace that time with the
        // present one.
        std::ofstream(path, std::ios::trunc) << text;
        fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(++edits));
    }

    static void writeTimeline(int value, const std::string& broken = "") {
        write(root / "src/content/timeline/sources.cmake", "set(TIMELINE_SOURCES effects.toml)\n");
        write(root / "src/content/timeline/effects.toml",
              "# the test's own show\n"
              "[[effect]]\n"
              "name = \"plain\"\n"
              "kind = \"ShaderScene\"\n"
              "start = 0\n"
              "end = 400\n"
              "scene = \"scene.ground\"\n"
              "  [[effect.track]]\n"
              "  param = \"" + paramName + "\"\n"
              "  keys = [[0, " + std::to_string(value) + "]]\n" + broken +
              "\n[[effect]]\nname = \"end\"\nkind = \"End\"\nstart = 400\nend = 410\n");
    }

    // The text has two forms, one with SCENE_PASS as a constant and one reading the pass from a
    // uniform, so it compiles for both builds of a scene program. Changing value changes the
    // source and so forces a rebuild, yet the test picture stays the same, because the test's
    // composite does not read the scene.
    static void writeGround(const std::string& value) {
        write(root / "shaders/scene/ground.frag",
              "#ifdef SCENE_PASS\nconst float scenePass = float(SCENE_PASS);\n#else\n"
              "layout(location = 1023) uniform float scenePass;\n#endif\n"
              "layout(location = 0) out vec4 colour;\n"
              "void main() { colour = vec4(scenePass * " + value + "); }\n");
    }

    static void writeInclude(const std::string& green, const std::string& tail = ";") {
        write(root / "shaders/common/studiotest.glsl", "// green of the test picture\nfloat testGreen() { return " +
                                                           green + tail + " }\n");
    }

    static void writeComposite(const std::string& brokenLine) {
        write(root / "shaders/post/composite.frag",
              "#include \"common/studiotest.glsl\"\n"
              "layout(location = " + std::to_string(paramLocation) + ") uniform float value;\n"
              "layout(location = 0) out vec4 colour;\n" + brokenLine +
              "void main() { colour = vec4(value / 100.0, testGreen(), 0.5, 1.0); }\n");
    }

    // Reloads what changed (a change is taken on the second look that finds
    // it unchanged), draws a frame and reads a pixel of the upper half (the
    // error list sits at the bottom; the test shows no notices).
    static Pixel frame() {
        session->reloadChanged();
        session->reloadChanged();
        session->frame();
        unsigned char rgba[4] = {0, 0, 0, 0};
        glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
        // OpenGL counts rows from the bottom, so row 144 * 3 / 4 = 108 lies in the upper half,
        // clear of the error list.
        glReadPixels(Width / 2, Height * 3 / 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    // Binds nothing itself and reads the framebuffer that frame() left bound, so it belongs right
    // after a frame() call.
    static Pixel bottomLeft() {
        unsigned char rgba[4] = {0, 0, 0, 0};
        glReadPixels(12, 12, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
};

// Blue is compared with the composite's constant 0.5, which is 128, so callers pass only red and
// green. The slack of 3 steps out of 255 takes up rounding such as 63.75 against 64. Alpha is not
// compared.
void expectNear(const Pixel& p, int r, int g, const char* what) {
    EXPECT_NEAR(p[0], r, 3) << what;
    EXPECT_NEAR(p[1], g, 3) << what;
    EXPECT_NEAR(p[2], 128, 3) << what;
}

// Binary mode keeps line ends as they are on disk, which the byte for byte comparisons after an
// undo need. A file that cannot be opened reads as an empty string.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(LiveStudio, StartsFromTheEditedSources) {
    // Red is 20 / 100 * 255 = 51 and green 0.25 * 255 = 63.75. Both hold only while the sources
    // are as setup wrote them, so this test comes first.
    expectNear(frame(), 51, 64, "the scratch timeline and composite are in at the start");
    EXPECT_EQ(session->errors(), "");
    EXPECT_FLOAT_EQ(session->beat(), 10.0f) << "paused where it started";
    EXPECT_FALSE(session->probesStale()) << "the sources are the show the probes were captured with";
}

TEST_F(LiveStudio, TimelineEditsSwapIn) {
    writeTimeline(80);
    expectNear(frame(), 204, 64, "the new key value");
    EXPECT_EQ(session->errors(), "");
    EXPECT_FLOAT_EQ(session->beat(), 10.0f) << "the playhead stays where it was";

    writeTimeline(30, "  keys = [[0, 1]\n");  // unclosed array on line 11
    const Pixel kept = frame();
    expectNear(kept, 204, 64, "a broken source leaves the last good timeline playing");
    // rfind with position 0 can match only at the start, so this is a prefix test: the message has
    // to open with the path below the source root and the line.
    EXPECT_EQ(session->errors().rfind("src/content/timeline/effects.toml:11: error:", 0), 0u) << session->errors();
    EXPECT_GT(bottomLeft()[0], bottomLeft()[1]) << "the error list is on screen";

    writeTimeline(40);
    expectNear(frame(), 102, 64, "fixed: the new timeline");
    EXPECT_EQ(session->errors(), "");
}

TEST_F(LiveStudio, AHalfWrittenTimelineIsNeverTakenNorReported) {
    writeTimeline(50);
    expectNear(frame(), 128, 64, "the whole file");
    const fs::path file = root / "src/content/timeline/effects.toml";
    std::ifstream in(file, std::ios::binary);
    const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The file already holds the new text here, but the studio has not looked since, so the pieces
    // written next are what it sees first.
    writeTimeline(90);
    std::ifstream in2(file, std::ios::binary);
    const std::string next{std::istreambuf_iterator<char>(in2), std::istreambuf_iterator<char>()};
    // The new text written in pieces, a look between every two of them.
    for (std::size_t cut : {next.size() / 3, next.size() / 2, next.size() - 20}) {
        write(file, next.substr(0, cut));
        // One look for each piece, not the two that frame() takes. The next write changes the file
        // again before a second look could find it unchanged, so no piece ever counts as settled.
        session->reloadChanged();
        session->frame();
        EXPECT_EQ(session->errors(), "") << "cut at " << cut;
        EXPECT_EQ(session->warnings().size(), 0u);
    }
    write(file, next);
    expectNear(frame(), 230, 64, "taken once whole");
    EXPECT_EQ(session->errors(), "");

    // A pause in the writing longer than two looks: the broken piece waits
    // for a quiet while before it is reported, and a piece that compiles
    // but is shorter than the file was (the end effect not yet written)
    // waits too.
    session->setErrorQuietSeconds(30.0);
    // frame() looks twice, so this half does settle and is read; only the 30 quiet seconds hold
    // its error back.
    write(file, whole.substr(0, whole.size() / 2));
    frame();
    EXPECT_EQ(session->errors(), "") << "a file saved a moment ago is not reported yet";
    write(file, whole);
    expectNear(frame(), 128, 64, "the rest came: taken");
    writeTimeline(9);  // a byte shorter than the file it replaces
    const std::string shorter = readAll(file);
    // The shorter text was saved without a look in between and is kept in a string. The full text
    // goes back first, so that the shorter one then replaces a longer file the studio has already
    // taken.
    write(file, next);
    expectNear(frame(), 230, 64, "whole again");
    write(file, shorter);
    expectNear(frame(), 230, 64, "a shorter file that compiles is not taken at once");
    EXPECT_EQ(session->errors(), "");
    // The file is not written again: dropping the wait is enough for the next looks to take the
    // version held back, and 9 / 100 * 255 gives 23.
    session->setErrorQuietSeconds(0.0);
    expectNear(frame(), 23, 64, "quiet long enough: taken");
}

TEST_F(LiveStudio, WarningsAndSuggestionsShowFromTheSources) {
    writeTimeline(50, "  [[effect.track]]\n  param = \"" + paramName + "\"\n  keys = [[0, 1], [500, 2]]\n");
    frame();
    ASSERT_EQ(session->warnings().size(), 1u);
    EXPECT_EQ(session->warnings()[0].rfind("src/content/timeline/effects.toml:13: warning:", 0), 0u)
        << session->warnings()[0];
    writeTimeline(50, "  [[effect.track]]\n  param = \"sky.zentih\"\n");
    frame();
    EXPECT_NE(session->errors().find("did you mean 'sky.zenith'"), std::string::npos) << session->errors();
    // A clean source has to clear both the error and the earlier warning; it also leaves the
    // session without messages for the next test.
    writeTimeline(40);
    frame();
    EXPECT_EQ(session->errors(), "");
    EXPECT_TRUE(session->warnings().empty());
}

TEST_F(LiveStudio, AFlownCameraIsKeyedIntoTheSourceAndTakenBack) {
    writeTimeline(50);
    frame();
    const fs::path file = root / "src/content/timeline/effects.toml";
    const std::string original = readAll(file);
    // The playhead is set slightly off the beat on purpose: the message expected below shows the
    // key placed at beat 10, not at 10.06.
    session->seek(10.06f);
    session->key('C', true);
    ASSERT_TRUE(session->flying());
    session->flyCamera().move(1.0f, 0.0f, 0.0f, 1.0f);
    // Taken before the key press, so the numbers expected in the file come from the camera itself
    // and not from the text being checked.
    const Vec3 flown = session->flyCamera().position();
    session->key('K', true);
    EXPECT_EQ(session->lastReload().rfind("keyed camera: plain +10 (beat 10), effects.toml:", 0), 0u)
        << session->lastReload();
    const std::string keyed = readAll(file);
    // The blank line before the end effect, which is where the first effect's text stops. The text
    // before it, the new block and the text after it are compared separately.
    const std::size_t cut = original.find("\n[[effect]]\nname = \"end\"");
    // Ends at the camera.forward parameter line, so the position is compared digit for digit with
    // three decimals, while the keys of the direction are left out of the comparison.
    const std::string block = "  [[effect.track]]\n  param = \"camera.position\"\n  keys = [[10, [" +
                              studio::keyNumber(flown.x, 3) + ", " + studio::keyNumber(flown.y, 3) + ", " +
                              studio::keyNumber(flown.z, 3) + "]]]\n  [[effect.track]]\n  param = \"camera.forward\"\n";
    EXPECT_EQ(keyed.substr(0, cut + block.size()), original.substr(0, cut) + block)
        << "new tracks after the effect's last line";
    EXPECT_EQ(keyed.substr(keyed.size() - (original.size() - cut)), original.substr(cut)) << "the rest as it was";
    frame();
    EXPECT_EQ(session->errors(), "") << "the keyed file compiles";
    // The playhead has not moved, so the second key falls on the same beat and has to replace the
    // first instead of standing beside it.
    session->flyCamera().move(0.0f, 1.0f, 0.0f, 1.0f);
    session->key('K', true);
    EXPECT_NE(session->lastReload().find("(replaced)"), std::string::npos) << session->lastReload();
    session->key('C', true);
    EXPECT_FALSE(session->flying());

    // Undo twice: byte for byte as before; a third has nothing to undo.
    session->key(platform::KeyControl, true);
    // Each undo takes back one key press: the first returns to the file with the original key, the
    // second to the file before any key. Control stays held until the third press is done.
    session->key('Z', true);
    EXPECT_EQ(readAll(file), keyed);
    session->key('Z', true);
    EXPECT_EQ(readAll(file), original);
    session->key('Z', true);
    session->key(platform::KeyControl, false);
    EXPECT_EQ(session->lastReload(), "not undone: nothing to undo");
    frame();
    EXPECT_EQ(session->errors(), "");

    // An edit saved outside the studio and not yet taken in: refused.
    session->key('C', true);
    // No look follows this write, so the file on disk differs from the text the studio holds.
    // Writing a key now would lose the outside edit, hence the refusal and the check that the file
    // is untouched.
    write(file, original + "# saved by an editor\n");
    session->key('K', true);
    EXPECT_NE(session->lastReload().find("changed on disk since the studio read it"), std::string::npos)
        << session->lastReload();
    EXPECT_EQ(readAll(file), original + "# saved by an editor\n");
    session->key('C', true);
    frame();
}

TEST_F(LiveStudio, ACameraKeyLeavesTheProbesAsTheyWere) {
    // The value of 20 from setup makes the timeline match the captured probes again; with another
    // value the assertion below would already fail.
    writeTimeline(20);  // as when the probes were captured
    frame();
    ASSERT_FALSE(session->probesStale());
    session->seek(185.5f);  // a probe's beat
    session->key('C', true);
    session->flyCamera().move(1.0f, 0.0f, 0.0f, 1.0f);
    session->key('K', true);
    session->key('C', true);
    frame();
    EXPECT_EQ(session->errors(), "");
    // Shows that the key really reached the file, so the probes are not fresh merely because
    // nothing was written.
    EXPECT_NE(readAll(root / "src/content/timeline/effects.toml").find("camera.position"), std::string::npos);
    EXPECT_FALSE(session->probesStale()) << "each capture places the camera itself";
    writeTimeline(70);
    frame();
}

TEST_F(LiveStudio, ProbesAreCapturedAStepAFrameAndEscapeStopsThem) {
    writeTimeline(70);
    frame();
    // The probes were captured with the value 20 and the source now says 70, which is enough to
    // make them stale.
    EXPECT_TRUE(session->probesStale()) << "the edit changed a parameter at the probes' beats";
    probeQuality = 0.01f;  // a quick filter
    session->key('P', true);
    ASSERT_TRUE(session->busy());
    // The job advances only as frames are drawn. After these two frames one probe of five is
    // finished, the count the cancel message has to give.
    frame();
    frame();
    EXPECT_TRUE(session->busy()) << "a piece a frame";
    session->key(platform::KeyEscape, true);
    EXPECT_FALSE(session->busy());
    EXPECT_FALSE(session->quitRequested()) << "Escape ended the job, not the studio";
    EXPECT_EQ(session->lastReload(), "probes: cancelled after 1 of 5 (the others as they were)");
    EXPECT_TRUE(session->probesStale()) << "four probes are as they were";
    frame();
}

TEST_F(LiveStudio, TheTrackPanelAndTheBeatStripFollowThePlayhead) {
    writeTimeline(50, "  [[effect.track]]\n  param = \"host.markers\"\n");
    frame();
    session->seek(10.0f);
    const std::vector<studio::TrackRow> rows = session->trackRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].param, paramName);
    EXPECT_EQ(rows[0].where, "effects.toml:9");
    EXPECT_EQ(rows[0].value, "50.000");
    EXPECT_TRUE(rows[0].readHere) << "the composite reads it";
    EXPECT_EQ(rows[1].where, "effects.toml:12");
    EXPECT_FALSE(rows[1].readHere) << "no program reads the markers";

    // A click on the strip seeks to the beat under it; a drag scrubs.
    session->key('G', true);
    // The strip is inset by 8 pixels on both sides, hence Width - 16 here and the 8 added to each
    // x below. The view is worked out for beat 10, where the playhead stands when the strip opens.
    const studio::StripView view = studio::stripViewAt(10.0f, Width - 16);
    const int32_t y = Height - 8 - studio::StripHeight / 2;
    // A click at 13.4 lands on the whole beat 13.
    session->mouseButton(platform::MouseLeft, true, 8 + studio::stripX(view, 13.4f), y);
    EXPECT_FLOAT_EQ(session->beat(), 13.0f);
    // The strip holds still under the drag, however far the playhead goes.
    for (const float beat : {40.0f, 41.0f, 14.0f}) {
        session->mouseMove(8 + studio::stripX(view, beat), y, 5, 0);
        EXPECT_NEAR(session->beat(), beat, 0.125f) << "dragged to " << beat;
    }
    session->mouseButton(platform::MouseLeft, false, 0, 0);
    session->mouseMove(8 + studio::stripX(view, 20.0f), y, 5, 0);
    EXPECT_NEAR(session->beat(), 14.0f, 0.125f) << "the button is up: no more scrubbing";
    session->key('G', true);
    session->mouseButton(platform::MouseLeft, true, 8 + studio::stripX(view, 13.4f), y);
    session->mouseButton(platform::MouseLeft, false, 0, 0);
    EXPECT_NEAR(session->beat(), 14.0f, 0.125f) << "no strip, no seek";
    writeTimeline(50);
    frame();
}

TEST_F(LiveStudio, ShaderEditsRebuildTheirPrograms) {
    writeInclude("0.75");
    const Pixel changed = frame();
    EXPECT_NEAR(changed[1], 191, 3) << "an edit of an included file rebuilds the program";
    EXPECT_NE(session->lastReload().find("common/studiotest.glsl"), std::string::npos) << session->lastReload();

    writeInclude("0.5", "");  // missing ';' before '}' on line 2
    // Red is compared with the first frame of this test because its value comes from whatever
    // timeline the test before left. Green stays at 0.75 * 255 = 191, which shows the old program
    // still draws.
    expectNear(frame(), changed[0], 191, "a broken include keeps the last good program");
    EXPECT_NE(session->errors().find("shaders/common/studiotest.glsl:2:"), std::string::npos) << session->errors();

    writeInclude("0.5");
    // The include is whole again while the composite is now broken, so the error has to move from
    // one file to the other. The program cannot be rebuilt yet and green remains 191, not 128.
    writeComposite("float broken = ;\n");  // line 4 of the composite
    expectNear(frame(), changed[0], 191, "a broken stage file keeps the last good program");
    EXPECT_NE(session->errors().find("shaders/post/composite.frag:4:"), std::string::npos) << session->errors();
    EXPECT_EQ(session->errors().find("studiotest.glsl"), std::string::npos) << "the include's error is gone";

    writeComposite("");
    expectNear(frame(), changed[0], 128, "fixed: rebuilt from both edits");
    EXPECT_EQ(session->errors(), "");
}

TEST_F(LiveStudio, ASceneShaderEditIsCompiledAheadOnASecondContext) {
    session->setPaused(true);
    session->seek(30.0f);
    // Has to come before the edit: the worker can draw a new build ahead only when the state it is
    // drawn with is known.
    const Pixel before = frame();  // draws both builds: their draw states are known
    const int32_t ahead = session->compiledAhead();
    writeGround("0.5");
    const Pixel after = frame();
    EXPECT_EQ(session->compiledAhead(), ahead + 1) << "the second build was drawn on the worker first";
    EXPECT_EQ(session->errors(), "");
    EXPECT_EQ(after, before) << "the scene program does not show in the test picture";
    // Going back to the first text is an edit like the other and is compiled ahead as well, which
    // makes the count two more than at the start.
    writeGround("0.0");
    frame();
    EXPECT_EQ(session->compiledAhead(), ahead + 2);
}

TEST_F(LiveStudio, TransportMovesThePlayhead) {
    session->seek(40.0f);
    // Right moves four beats, from 40 to 44, and Left with Shift one beat, from 44 to 43.
    session->key(platform::KeyRight, true);
    EXPECT_FLOAT_EQ(session->beat(), 44.0f);
    session->key(platform::KeyShift, true);
    session->key(platform::KeyLeft, true);
    session->key(platform::KeyShift, false);
    EXPECT_FLOAT_EQ(session->beat(), 43.0f);
    session->key(platform::KeyPageDown, true);
    EXPECT_FLOAT_EQ(session->beat(), 43.0f) << "only the end effect starts later: stay";
    session->key(platform::KeyPageUp, true);
    EXPECT_FLOAT_EQ(session->beat(), 0.0f);
    session->seek(1000.0f);
    // The last place a seek can reach is 1/64 of a beat before the end effect's start at 400, so
    // 1000 becomes 399.984375.
    EXPECT_FLOAT_EQ(session->beat(), 400.0f - 1.0f / 64.0f) << "held before the end effect";
    session->key(platform::KeyHome, true);
    EXPECT_FLOAT_EQ(session->beat(), 0.0f);
    session->key('L', true);
    EXPECT_TRUE(session->looping());
    // No marks are set, so the loop takes the window of the effect under the playhead, 0 to 400.
    EXPECT_FLOAT_EQ(session->loop().start, 0.0f);
    EXPECT_FLOAT_EQ(session->loop().end, 400.0f);
    session->key('L', true);
    session->key(platform::KeyPlus, true);
    EXPECT_FLOAT_EQ(session->speed(), 1.25f);
    session->key(platform::KeyMinus, true);
    session->key(platform::KeyMinus, true);
    EXPECT_FLOAT_EQ(session->speed(), 0.75f);

    // Playing at 0.75x without music: the free clock moves the playhead.
    session->seek(20.0f);
    session->setPaused(false);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) frame();
    session->setPaused(true);
    // At 145 beats a minute and a speed of 0.75, 300 milliseconds are about half a beat. The upper
    // bound is wide so that a slow machine does not fail the test.
    EXPECT_GT(session->beat(), 20.0f);
    EXPECT_LT(session->beat(), 40.0f);
}

TEST_F(LiveStudio, APausedPictureIsHeldUntilSomethingChanges) {
    session->setPaused(true);
    session->seek(12.0f);  // a change: the picture is drawn a few times, then held
    Pixel drawn{};
    // Eight frames give the picture time to settle into being held, which the assertion after the
    // loop requires before the counter is read.
    for (int i = 0; i < 8; ++i) drawn = frame();
    ASSERT_TRUE(session->holding());
    const int32_t counted = frameCounter;
    const Pixel held = frame();
    EXPECT_EQ(frameCounter, counted) << "a held picture is not drawn again";
    EXPECT_EQ(held, drawn) << "the held picture is the one drawn";

    writeTimeline(60);
    // Red is 60 / 100 * 255 = 153. Green is 128 because the shader test left the include at 0.5.
    expectNear(frame(), 153, 128, "an edit that takes draws again");
    EXPECT_GT(frameCounter, counted);
    EXPECT_FALSE(session->holding());

    for (int i = 0; i < 8; ++i) frame();
    ASSERT_TRUE(session->holding());
    session->setPaused(false);
    EXPECT_FALSE(session->holding()) << "playing draws every frame";
    const int32_t before = frameCounter;
    frame();
    EXPECT_EQ(frameCounter, before + 1);
    session->setPaused(true);
}

}  // namespace
