/*
 * Picks the beats at which each effect is pictured and assembles the stills into a sheet of three
 * columns. planStrip and shownWindow share one rule, that the later entry in the list wins where
 * windows overlap. In StripSheet, begin must succeed first, as it sizes the sheet that label and
 * place draw on; write then stores it. The layout comes from rowHeight and sheetWidth alone, so
 * the static box functions agree with what is drawn.
 */
#include "StripSheet.h"

#include <algorithm>
#include <cstring>

#include "OutputFiles.h"

namespace {

constexpr int32_t Columns = 3;
constexpr int32_t Gap = 6;
constexpr int32_t HeadingHeight = 22;
constexpr int32_t CaptionHeight = 18;
constexpr unsigned char Background[3] = {22, 22, 26};

int32_t rowHeight(int32_t stillHeight) { return HeadingHeight + stillHeight + CaptionHeight + Gap; }
int32_t sheetWidth(int32_t stillWidth) { return Gap + Columns * (stillWidth + Gap); }

}  // namespace

// Searches from the back, so the first hit is the last entry holding the beat. The end beat
// belongs to the next window, not to this one.
const EffectWindow* shownWindow(const std::vector<EffectWindow>& windows, float beat) {
    for (std::size_t i = windows.size(); i-- > 0;)
        if (windows[i].start <= beat && beat < windows[i].end) return &windows[i];
    return nullptr;
}

std::vector<StripRow> planStrip(const std::vector<EffectWindow>& windows, float inset) {
    std::vector<StripRow> rows;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const EffectWindow& w = windows[i];
        // The end effect gets no row, but as a later window it still cuts short the ones before
        // it.
        if (w.isEnd) continue;
        // Later effects win where windows overlap: one covering the start
        // pushes it back, one starting inside ends the shown part.
        float from = w.start, to = w.end;
        for (std::size_t j = i + 1; j < windows.size(); ++j) {
            const EffectWindow& o = windows[j];
            if (o.start <= from && from < o.end) from = o.end;
            if (from < o.start && o.start < to) to = o.start;
        }
        // Nothing is left when later windows cover this one: for 4 to 8 under a later 0 to 10,
        // from becomes 10 while to stays 8.
        if (!(from < to)) {
            from = w.start;
            to = w.end;
        }
        // At most a quarter of the shown part, so the first and last still keep their order in a
        // very short one: 0.2 beats give an inset of 0.05.
        const float edge = std::min(inset, (to - from) * 0.25f);
        float middle = (w.start + w.end) * 0.5f;
        // The window's own middle is used only while the effect is on screen then. For 0 to 16
        // with a later window from 8 to 24, the shown part is 0 to 8, so the middle moves from 8
        // to 4 and the beats are 0.125, 4 and 7.875.
        if (!(from <= middle && middle < to)) middle = (from + to) * 0.5f;
        rows.push_back({w.index, {from + edge, middle, to - edge}});
    }
    return rows;
}

// Counts in 64 bits so that a long strip of large stills does not overflow. Ten rows of 320 x 180
// need 984 * (6 + 10 * 226) = 2229744 pixels.
int64_t StripSheet::pixelsFor(int32_t rows, int32_t stillWidth, int32_t stillHeight) {
    return static_cast<int64_t>(sheetWidth(stillWidth)) * (Gap + static_cast<int64_t>(rows) * rowHeight(stillHeight));
}

// For 320 x 180 stills, row 1 and column 2 give x = 6 + 2 * 326 = 658 and y = 6 + 226 + 22 = 254.
StripSheet::Box StripSheet::stillBox(int32_t row, int32_t column, int32_t stillWidth, int32_t stillHeight) {
    return {Gap + column * (stillWidth + Gap), Gap + row * rowHeight(stillHeight) + HeadingHeight, stillWidth,
            stillHeight};
}

StripSheet::Box StripSheet::headingBox(int32_t row, int32_t stillWidth, int32_t stillHeight) {
    return {0, Gap + row * rowHeight(stillHeight), sheetWidth(stillWidth), HeadingHeight};
}

bool StripSheet::begin(int32_t rows, int32_t stillWidth, int32_t stillHeight, std::string* error) {
    if (!font_.load(error)) return false;
    stillWidth_ = stillWidth;
    stillHeight_ = stillHeight;
    sheet_.width = sheetWidth(stillWidth);
    sheet_.height = Gap + rows * rowHeight(stillHeight);
    // assign overwrites old contents too, so a second begin starts from an empty sheet. It also
    // sets alpha to 255, and the loop then fills in only the colour.
    sheet_.rgba.assign(static_cast<std::size_t>(sheet_.width) * static_cast<std::size_t>(sheet_.height) * 4u, 255);
    for (std::size_t i = 0; i < sheet_.rgba.size(); i += 4) std::memcpy(&sheet_.rgba[i], Background, 3);
    return true;
}

void StripSheet::label(int32_t row, const std::string& text) {
    const Box band = headingBox(row, stillWidth_, stillHeight_);
    font_.draw(sheet_, text, Gap + 2, band.y + band.height - 6);
}

// Row and column must lie within the sheet laid out by begin, since the pixel copy does not check
// them.
void StripSheet::place(int32_t row, int32_t column, const Picture& still, const std::string& caption) {
    const Box box = stillBox(row, column, stillWidth_, stillHeight_);
    const int32_t x0 = box.x, y0 = box.y;
    // A larger still is cropped at the right and bottom; a smaller one leaves background there.
    const int32_t width = std::min(still.width, stillWidth_), height = std::min(still.height, stillHeight_);
    for (int32_t y = 0; y < height; ++y) {
        unsigned char* dst = &sheet_.rgba[(static_cast<std::size_t>(y0 + y) * sheet_.width + x0) * 4];
        const unsigned char* src = &still.rgba[static_cast<std::size_t>(y) * still.width * 4];
        for (int32_t x = 0; x < width; ++x) {
            std::memcpy(&dst[x * 4], &src[x * 4], 3);
            dst[x * 4 + 3] = 255;
        }
    }
    // Placed by the planned still height, so captions in a row line up even under a smaller still.
    font_.draw(sheet_, caption, x0 + 2, y0 + stillHeight_ + CaptionHeight - 5);
}

bool StripSheet::write(const std::string& path, std::string* error) const {
    return writePngFile(path, sheet_.width, sheet_.height, sheet_.rgba.data(), error);
}
