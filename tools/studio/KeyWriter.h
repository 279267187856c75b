// Writing a flown camera back into the timeline sources as keys: a text
// edit of exactly the `keys = [...]` lines of the camera tracks of one
// effect (or new track lines when the effect has none), every other byte of
// the file as it was; the file replaced whole (a temporary file, then a
// rename), never when it changed on disk since the studio read it; and the
// studio's own writes taken back one by one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace studio {

// Clip-relative key times snap to this grid (in beats).
inline constexpr float KeyGrid = 0.125f;

// A time snapped to the key grid.
float snapKeyTime(float beats);

// The clip-relative time a camera key goes at, for the playhead at clipTime
// in a clip whose camera keys are at keyTimes and whose effect is the one
// shown until ownEnd (clip-relative: the next effect takes over there,
// over the clip's last beats). The playhead on the key grid, but a key
// already within half a grid step is replaced at its own time (keys off the
// grid, at thirds of a clip, are not doubled), and on the grid's last step
// before ownEnd the last key after ownEnd is: that key, never shown alone,
// holds where the shot ends.
float cameraKeyTime(float clipTime, float ownEnd, const std::vector<float>& keyTimes);

struct CameraKey {
    float time = 0.0f;  // beats from the effect's start
    float position[3] = {0.0f, 0.0f, 0.0f};
    float forward[3] = {0.0f, 0.0f, -1.0f};
    float up[3] = {0.0f, 1.0f, 0.0f};
    float fov = 45.0f;
    bool withUp = false;  // key camera.up too (the camera was rolled)
};

struct KeyEdit {
    bool ok = false;
    std::string error;  // why not, when not ok
    std::string text;   // the whole new text, when ok
    int line = 0;       // the line of camera.position's keys in the new text
    bool replaced = false;  // a key at that time was replaced (else inserted)
};

// Writes the key into the camera tracks of the effectIndex-th [[effect]]
// (from 0) of text, a timeline source named name (for messages): a key at
// the same time is replaced (keeping its tangent flags), otherwise the key
// goes in time order; a missing track is added after the effect's last
// line, in the file's own line ends.
KeyEdit keyCamera(const std::string& text, const std::string& name, int effectIndex, const CameraKey& key);

// A number as the sources write them: at most `decimals` decimals, no
// trailing zeros.
std::string keyNumber(float value, int decimals);

// Reads a file whole; false when it cannot be read.
bool readWholeFile(const std::string& path, std::string* bytes);

// Replaces the file with bytes: written whole to a temporary file beside it,
// which is then renamed over it. False with error set on failure (the file
// is then as it was).
bool replaceFile(const std::string& path, const std::string& bytes, std::string* error);

// The studio's writes to the sources, newest last, each with the bytes from
// before it so it can be taken back.
class EditHistory {
public:
    // Replaces the file with after, only if it still holds expected (the
    // bytes it was read as): otherwise refused with a message.
    bool write(const std::string& path, const std::string& expected, const std::string& after, std::string* error);

    // Takes the newest write back: the file gets its bytes from before it,
    // only if it still holds what was written. On success *path names the
    // file; on refusal the write stays in the history.
    bool undo(std::string* path, std::string* error);

    std::size_t size() const { return writes_.size(); }

private:
    struct Write {
        std::string path;
        std::string before;
        std::string after;
    };
    std::vector<Write> writes_;
};

}  // namespace studio
