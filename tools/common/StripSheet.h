// The strip: every effect as one row of three stills (start, middle and end
// of its window) side by side, labelled with the effect's number, name and
// beats, so a review of the whole show is one picture.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ContactSheet.h"

// An effect's window as the linked-in project data gives it.
struct EffectWindow {
    int32_t index;
    float start;
    float end;
    bool isEnd;
};

// The effect on screen at the beat: the last one in the list whose window
// holds it (as the demo picks it), or null.
const EffectWindow* shownWindow(const std::vector<EffectWindow>& windows, float beat);

// How far inside its window the first and last still of a row are taken.
inline constexpr float StripInsetBeats = 0.125f;

struct StripRow {
    int32_t effect;
    std::array<float, 3> beats;  // start, middle, end
};

// One row per effect (the end effect aside), with beats where the effect is
// the one shown: just after it takes over, the middle of its window, just
// before the next one takes over. Where a later effect covers a window
// whole, its nominal start, middle and end are kept.
std::vector<StripRow> planStrip(const std::vector<EffectWindow>& windows, float inset = StripInsetBeats);

class StripSheet {
public:
    // The picture a strip of rows at the still size would need, in pixels.
    static int64_t pixelsFor(int32_t rows, int32_t stillWidth, int32_t stillHeight);
    // Where a still's top-left corner lands, and the band of its row's heading.
    struct Box {
        int32_t x, y, width, height;
    };
    static Box stillBox(int32_t row, int32_t column, int32_t stillWidth, int32_t stillHeight);
    static Box headingBox(int32_t row, int32_t stillWidth, int32_t stillHeight);

    // Loads the label font and lays out an empty sheet; false with error set
    // when the font cannot be read.
    bool begin(int32_t rows, int32_t stillWidth, int32_t stillHeight, std::string* error);
    // The row's heading, above its stills.
    void label(int32_t row, const std::string& text);
    // A still into its place (column 0 to 2), with its caption underneath.
    void place(int32_t row, int32_t column, const Picture& still, const std::string& caption);
    bool write(const std::string& path, std::string* error) const;

    const Picture& picture() const { return sheet_; }

private:
    LabelFont font_;
    Picture sheet_;
    int32_t stillWidth_ = 0;
    int32_t stillHeight_ = 0;
};
