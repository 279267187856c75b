// Keys of a flown camera written into timeline text, the files replaced
// whole and taken back; and the fly camera's maths.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "FlyCamera.h"
#include "KeyWriter.h"

namespace {

using namespace studio;
namespace fs = std::filesystem;

// The text holds one example of each layout the edits must survive: a one-line list with a comment
// behind it, a list over several lines with a comma after its last key, a key with a third
// element, a track with no keys line, and no line end at the end of the text. The expected line
// numbers below count from its first line, so adding or removing a line here shifts them.
const std::string Show =
    "# the show\n"
    "[[effect]]\n"
    "name = \"one\"\n"
    "start = 0\n"
    "end = 16\n"
    "  [[effect.track]]\n"
    "  param = \"camera.position\"\n"
    "  keys = [[0, [1, 2, 3]], [8, [4, 5, 6]]]  # dolly\n"
    "  [[effect.track]]\n"
    "  param = \"camera.forward\"\n"
    "  keys = [\n"
    "    [0, [0, 0, -1]],   # straight on\n"
    "    [8, [0, 0, -1]],\n"
    "  ]\n"
    "  [[effect.track]]\n"
    "  param = \"camera.fov\"\n"
    "  keys = [[0, 45, 3], [16, 40]]\n"
    "\n"
    "# the second: no camera of its own\n"
    "[[effect]]\n"
    "name = \"two\"\n"
    "start = 16\n"
    "end = 32\n"
    "  [[effect.track]]\n"
    "  param = \"camera.fov\"\n"
    "  [[effect.track]]\n"
    "  param = \"sun.elevation\"\n"
    "  keys = [[0, 6]]";

// Changes the first match and works on its own copy, so calls can be nested to build one expected
// text from several edits. A pattern that isn't found fails the test but still returns the text
// unchanged; without that check a misspelt pattern would quietly leave an expectation that lacks
// its edit.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Expects text with bare \n: a \r\n already in the input would come out as \r\r\n.
std::string crlf(const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// The values exercise the number format: 10 must be written without decimals, -30.25 with its two,
// and the up's -0.0001 must round to a plain 0. The up reaches the text when withUp is set, which
// is why most cases below expect no camera.up track.
CameraKey cameraKey(float time, bool withUp = false) {
    CameraKey k;
    k.time = time;
    k.position[0] = 10.0f, k.position[1] = 20.5f, k.position[2] = -30.25f;
    k.forward[0] = 0.6f, k.forward[1] = 0.0f, k.forward[2] = -0.8f;
    k.up[0] = 0.0f, k.up[1] = 1.0f, k.up[2] = -0.0001f;
    k.fov = 52.5f;
    k.withUp = withUp;
    return k;
}

TEST(KeyWriter, EditsOnlyTheCameraKeys) {
    struct Case {
        const char* what;
        int effect;
        CameraKey key;
        std::string expected;
        // One-based line of the camera.position keys, counted in the edited text and not in the
        // original.
        int line;
    };
    // Position and forward as effect two must gain them, in this order. The fov is absent because
    // that effect already has a track for it.
    const std::string newTracks =
        "  [[effect.track]]\n  param = \"camera.position\"\n  keys = [[8, [10, 20.5, -30.25]]]\n"
        "  [[effect.track]]\n  param = \"camera.forward\"\n  keys = [[8, [0.6, 0, -0.8]]]\n";
    const Case cases[] = {
        {"inserted between keys, in a list over several lines too", 0, cameraKey(4.0f),
         replaced(replaced(replaced(Show, "[[0, [1, 2, 3]], [8,", "[[0, [1, 2, 3]], [4, [10, 20.5, -30.25]], [8,"),
                           "    [8, [0, 0, -1]],", "    [4, [0.6, 0, -0.8]], [8, [0, 0, -1]],"),
                  "[[0, 45, 3], [16, 40]]", "[[0, 45, 3], [4, 52.5], [16, 40]]"),
         8},
        {"replaced at the same time, tangent flags kept", 0, cameraKey(0.0f),
         replaced(replaced(replaced(Show, "[[0, [1, 2, 3]]", "[[0, [10, 20.5, -30.25]]"),
                           "[0, [0, 0, -1]],   #", "[0, [0.6, 0, -0.8]],   #"),
                  "[[0, 45, 3]", "[[0, 52.5, 3]"),
         8},
        {"after the last key", 0, cameraKey(12.0f),
         replaced(replaced(replaced(Show, "[8, [4, 5, 6]]]", "[8, [4, 5, 6]], [12, [10, 20.5, -30.25]]]"),
                           "    [8, [0, 0, -1]],\n", "    [8, [0, 0, -1]], [12, [0.6, 0, -0.8]],\n"),
                  "[16, 40]]", "[12, 52.5], [16, 40]]"),
         8},
        {"a missing track goes after the effect's last line, before the comments of the next", 0,
         cameraKey(8.0f, true),
         replaced(replaced(replaced(Show, "[8, [4, 5, 6]]]", "[8, [10, 20.5, -30.25]]]"),
                           "[8, [0, 0, -1]],\n", "[8, [0.6, 0, -0.8]],\n"),
                  "[16, 40]]\n", "[8, 52.5], [16, 40]]\n  [[effect.track]]\n  param = \"camera.up\"\n"
                                 "  keys = [[8, [0, 1, 0]]]\n"),
         8},
        {"new tracks at the end of a file without a last line end; a track without keys gets its line", 1,
         cameraKey(8.0f),
         replaced(Show, "  param = \"camera.fov\"\n  [[effect.track]]",
                  "  param = \"camera.fov\"\n  keys = [[8, 52.5]]\n  [[effect.track]]") +
             "\n" + newTracks,
         32},
    };
    for (const Case& c : cases) {
        // The same edit must give the same result with either line ending, and inserted lines must
        // take the ending the text already uses. The line number doesn't depend on it.
        for (const bool windows : {false, true}) {
            const std::string text = windows ? crlf(Show) : Show;
            const KeyEdit edit = keyCamera(text, "show.toml", c.effect, c.key);
            ASSERT_TRUE(edit.ok) << c.what << ": " << edit.error;
            EXPECT_EQ(edit.text, windows ? crlf(c.expected) : c.expected) << c.what << (windows ? " (CRLF)" : "");
            EXPECT_EQ(edit.line, c.line) << c.what;
        }
    }
}

TEST(KeyWriter, RefusesWhatItCannotRead) {
    // Effects are counted from zero, so index 2 is one past the two in Show.
    EXPECT_FALSE(keyCamera(Show, "show.toml", 2, cameraKey(0.0f)).ok) << "no third effect";
    const KeyEdit broken = keyCamera("[[effect]]\nname = \"x\n", "show.toml", 0, cameraKey(0.0f));
    EXPECT_FALSE(broken.ok);
    EXPECT_EQ(broken.error.rfind("show.toml:2:", 0), 0u) << broken.error;
}

TEST(KeyWriter, TimesAndNumbers) {
    // Key times lie on a grid of an eighth of a beat, so the border between 8 and 8.125 is 8.0625:
    // 8.06 falls below it and 8.07 above.
    EXPECT_FLOAT_EQ(snapKeyTime(8.06f), 8.0f);
    EXPECT_FLOAT_EQ(snapKeyTime(8.07f), 8.125f);
    EXPECT_FLOAT_EQ(snapKeyTime(-0.01f), 0.0f);
    EXPECT_EQ(keyNumber(45.0f, 2), "45");
    EXPECT_EQ(keyNumber(0.1f, 3), "0.1");
    // A negative value that rounds to zero must lose its sign too, or the text would read -0.
    EXPECT_EQ(keyNumber(-0.0004f, 3), "0");
    EXPECT_EQ(keyNumber(-12.3456f, 3), "-12.346");
    EXPECT_EQ(keyNumber(0.375f, 3), "0.375");
}

TEST(KeyWriter, WhereACameraKeyGoes) {
    // A clip of 16.25 beats keyed at its thirds; its effect is shown until
    // 16, the next one over its last quarter beat.
    const std::vector<float> thirds = {0.0f, 5.417f, 10.833f, 16.25f};
    struct Case {
        float playhead;
        std::vector<float> keys;
        float expected;
    };
    // Half a grid step is 0.0625 beats. From 10.875 the key at 10.833 is 0.042 away and wins over
    // the grid; from 10.75 it is 0.083 away and loses. The playhead can't reach a key at 16.25
    // when the effect is shown until 16, so the last grid step before the end, 15.875, stands for
    // it.
    for (const Case& c : {Case{8.06f, thirds, 8.0f},           // on the grid
                          Case{10.875f, thirds, 10.833f},      // the key a grid step's half away
                          Case{10.75f, thirds, 10.75f},        // not near enough
                          Case{15.875f, thirds, 16.25f},       // the shot's last step: its end key
                          Case{15.75f, thirds, 15.75f},        // a step before
                          Case{15.875f, {0.0f, 8.0f}, 15.875f},  // no key after the window
                          Case{3.0f, {}, 3.0f}})
        EXPECT_FLOAT_EQ(cameraKeyTime(c.playhead, 16.0f, c.keys), c.expected) << "playhead at +" << c.playhead;
}

// A scratch folder for one test, named after it so that tests running side by side don't share
// files. The name comes from the running test, so a Folder has to be created inside a test body.
struct Folder {
    fs::path dir = fs::temp_directory_path() /
                   ("studio-keys-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    Folder() {
        // Clears what an aborted earlier run may have left, since the tests count the files in
        // here and compare their bytes.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Folder() { fs::remove_all(dir); }
    // Uses the same name each time, so a second call overwrites the file just as another program
    // saving it would.
    std::string file(const std::string& bytes) const {
        const fs::path p = dir / "effects.toml";
        // Binary mode keeps \r\n and \n as given on every platform. The stream is a temporary,
        // closed at the end of this statement, so the bytes are on disk before the path is
        // returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    static std::string read(const std::string& path) {
        std::string bytes;
        EXPECT_TRUE(readWholeFile(path, &bytes));
        return bytes;
    }
};

TEST(EditHistory, WritesWholeAndTakesBackEveryWrite) {
    Folder f;
    const std::string original = crlf(Show) + "\r\n# the end\r\n";
    const std::string path = f.file(original);
    EditHistory history;
    std::string error;
    std::string text = original;
    std::vector<std::string> versions = {original};
    // The third edit sets the key at 4 to the values it already has, so its text equals the
    // second's. It still has to count as a write of its own, with its own undo.
    for (const float time : {4.0f, 12.0f, 4.0f}) {
        const KeyEdit edit = keyCamera(text, "effects.toml", 0, cameraKey(time));
        ASSERT_TRUE(edit.ok) << edit.error;
        // The write is given the text the edit was based on as well as the new one, so it can tell
        // whether the file still holds what was read. That is why text must move on to edit.text
        // after each round.
        ASSERT_TRUE(history.write(path, text, edit.text, &error)) << error;
        EXPECT_EQ(Folder::read(path), edit.text);
        text = edit.text;
        versions.push_back(text);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(f.dir), fs::directory_iterator()), 1) << "no temporary file left";
    EXPECT_EQ(history.size(), 3u);
    for (std::size_t undone = 1; undone <= 3; ++undone) {
        std::string undonePath;
        ASSERT_TRUE(history.undo(&undonePath, &error)) << error;
        EXPECT_EQ(undonePath, path);
        // versions holds the original and the three results, so the first undo must bring back
        // versions[2] and the third versions[0].
        EXPECT_EQ(Folder::read(path), versions[3 - undone]) << "after undo " << undone;
    }
    EXPECT_EQ(Folder::read(path), original) << "byte for byte";
    std::string ignored;
    // With the history empty, undo reports failure.
    EXPECT_FALSE(history.undo(&ignored, &error));
}

TEST(EditHistory, RefusesAFileChangedOnDisk) {
    Folder f;
    const std::string path = f.file(Show);
    EditHistory history;
    std::string error;
    const KeyEdit edit = keyCamera(Show, "effects.toml", 0, cameraKey(4.0f));
    // Saved by an editor after the studio read it.
    f.file(Show + "\n# edited\n");
    EXPECT_FALSE(history.write(path, Show, edit.text, &error));
    EXPECT_NE(error.find("effects.toml changed on disk since the studio read it"), std::string::npos) << error;
    EXPECT_EQ(Folder::read(path), Show + "\n# edited\n") << "left as the editor saved it";
    EXPECT_EQ(history.size(), 0u);

    // Putting the expected bytes back is enough for the same edit to go through: the contents
    // decide, and the refused attempt leaves nothing behind.
    f.file(Show);
    ASSERT_TRUE(history.write(path, Show, edit.text, &error)) << error;
    f.file(edit.text + "# edited after the write\n");
    std::string undonePath;
    EXPECT_FALSE(history.undo(&undonePath, &error));
    EXPECT_NE(error.find("changed on disk since the studio wrote it"), std::string::npos) << error;
    EXPECT_EQ(Folder::read(path), edit.text + "# edited after the write\n");
    EXPECT_EQ(history.size(), 1u) << "the write stays to be undone";
}

void expectNear(Vec3 v, float x, float y, float z, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-4f) << what;
    EXPECT_NEAR(v.y, y, 1e-4f) << what;
    EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

TEST(FlyCamera, TakesOverAndTurns) {
    FlyCamera c;
    // Neither vector is ready for use: forward has length 2, and the up leans along it by 0.5.
    // Taking that part away leaves (0, 3, 0), which becomes (0, 1, 0) at unit length.
    c.take({1, 2, 3}, {0, 0, -2}, {0, 3, 0.5f}, 50.0f);
    expectNear(c.forward(), 0, 0, -1, "forward made unit length");
    expectNear(c.up(), 0, 1, 0, "up made orthogonal to forward");
    expectNear(c.right(), 1, 0, 0, "right of forward");
    EXPECT_FLOAT_EQ(c.fov(), 50.0f);

    // Turns go about the up as the timeline gives it (the world's, as a rule).
    c.take({1, 2, 3}, {0, 0, -2}, {0, 3, 0}, 50.0f);
    const float quarter = 90.0f / FlyCamera::DegreesPerPixel;  // pixels for a quarter turn
    c.look(quarter, 0);
    expectNear(c.forward(), 1, 0, 0, "the mouse to the right turns right");
    // The first argument undoes the quarter turn and the second tips the view down by 45 degrees,
    // hence the two equal parts of sqrt(0.5).
    c.look(-quarter, quarter / 2);
    expectNear(c.forward(), 0, -std::sqrt(0.5f), -std::sqrt(0.5f), "down looks down");
    EXPECT_NEAR(dot(c.up(), c.forward()), 0.0f, 1e-5f);
    EXPECT_GT(c.up().y, 0.0f) << "no roll: up stays on the side of the up taken over";
    // A full 360 degrees of pitch in one call: the angle has to be clamped, not wrapped. The acos
    // gives the angle left to straight down, and 57.29578 turns radians into degrees.
    c.look(0, 4 * quarter);
    EXPECT_NEAR(std::acos(-c.forward().y) * 57.29578f, FlyCamera::PoleMargin, 0.01f) << "stops short of straight down";
    c.look(0, -8 * quarter);
    EXPECT_NEAR(std::acos(c.forward().y) * 57.29578f, FlyCamera::PoleMargin, 0.01f) << "and of straight up";
    EXPECT_NEAR(dot(c.forward(), c.forward()), 1.0f, 1e-5f);

    // A roll turns the up about forward; later turns go about the rolled up.
    c.take({0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 45.0f);
    EXPECT_FALSE(c.rolled());
    c.roll(90.0f);
    EXPECT_TRUE(c.rolled());
    expectNear(c.up(), 1, 0, 0, "clockwise seen from behind: up goes to the right");
    expectNear(c.forward(), 0, 0, -1, "forward stays");
    // With the up rolled to +x, forward cross up is (0, -1, 0), so a quarter turn to the right now
    // points the camera at the ground.
    c.look(quarter, 0);
    expectNear(c.forward(), 0, -1, 0, "the mouse to the right turns to the camera's right");
    c.take({0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 45.0f);
    EXPECT_FALSE(c.rolled()) << "a new take starts unrolled";

    // Straight along the up: another up is taken, and nothing is undefined.
    c.take({0, 0, 0}, {0, 1, 0}, {0, 1, 0}, 45.0f);
    // Forward and up are parallel here, so their cross product is zero and scaling it to unit
    // length would give NaN without a substitute up.
    EXPECT_TRUE(std::isfinite(c.right().x) && std::isfinite(c.up().z));
    EXPECT_NEAR(dot(c.up(), c.forward()), 0.0f, 1e-5f);
}

TEST(FlyCamera, MovesZoomsAndChangesSpeed) {
    FlyCamera c;
    c.take({1, 2, 3}, {0, 0, -1}, {0, 1, 0}, 45.0f);
    c.setSpeed(10.0f);
    // The arguments are forward, right and up, then seconds; the distance is speed times time,
    // here 10 units along -z from 3 to -7.
    c.move(1, 0, 0, 1.0f);
    expectNear(c.position(), 1, 2, -7, "forward for a second");
    // Each axis moves the full 5 units; a diagonal isn't scaled back to the speed of a single
    // direction.
    c.move(0, 1, -1, 0.5f);
    expectNear(c.position(), 6, -3, -7, "right and down");
    c.changeSpeed(2);
    // Each step multiplies the speed by 1.25: 10 * 1.25 * 1.25 = 15.625.
    EXPECT_NEAR(c.speed(), 15.625f, 1e-4f);
    c.changeSpeed(-200);
    EXPECT_FLOAT_EQ(c.speed(), FlyCamera::MinSpeed);
    c.changeSpeed(400);
    EXPECT_FLOAT_EQ(c.speed(), FlyCamera::MaxSpeed);
    // Zoom adds degrees to the field of view, so a negative amount narrows it, and both ends are
    // clamped.
    c.zoom(-10.0f);
    EXPECT_FLOAT_EQ(c.fov(), 35.0f);
    c.zoom(-100.0f);
    EXPECT_FLOAT_EQ(c.fov(), FlyCamera::MinFov);
    c.zoom(500.0f);
    EXPECT_FLOAT_EQ(c.fov(), FlyCamera::MaxFov);
}

}  // namespace
