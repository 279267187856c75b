/*
 * Turns the modes a source reports into a list of distinct sizes, offers them in the platform's
 * dialog and writes the chosen size to the shared render and display globals. The list has to be
 * collected first, because preselection, the entry texts and the final index all refer to
 * positions in displayModes. Preselection reads renderWidth and renderHeight as the wanted size,
 * so it must run before a choice overwrites them.
 */
#include "app/SettingsDialog.h"

#include <cstdio>

#include "common/Display.h"

DisplayMode displayModes[MaxDisplayModes + 1];
int32_t displayModeCount = 0;

namespace {
constexpr int32_t BitsPerPixel = 32;
// Two 32-bit integers of up to 11 characters, " x " and the terminator need 26 bytes.
constexpr std::size_t EntryTextSize = 32;
}  // namespace

void collectDisplayModes(DisplayModeSource source) {
    displayModeCount = 0;
    platform::DisplayModeInfo mode;
    // m counts the source's modes, displayModeCount those kept; a full list stops the loop before
    // the source is asked again.
    for (int32_t m = 0; displayModeCount < MaxDisplayModes && source(m, &mode); ++m) {
        if (mode.bitsPerPixel != BitsPerPixel) continue;
        if (displayModeCount != 0) {
            const DisplayMode& last = displayModes[displayModeCount - 1];
            if (last.width == mode.width && last.height == mode.height) continue;
        }
        displayModes[displayModeCount++] = DisplayMode{mode.width, mode.height};
    }
}

int32_t preselectedDisplayMode() {
    int32_t selection = -1;
    for (int32_t i = 0; i < displayModeCount; ++i)
        if (displayModes[i].width == renderWidth && displayModes[i].height == renderHeight) selection = i;
    if (selection >= 0) return selection;
    // Without the recommended size, the closest one: the same shape first
    // (within 1 %), then the nearest number of pixels; the first listed of
    // equals.
    const int64_t wantedArea = int64_t{renderWidth} * renderHeight;
    bool bestSameShape = false;
    int64_t bestDistance = 0;
    for (int32_t i = 0; i < displayModeCount; ++i) {
        const int64_t w = displayModes[i].width, h = displayModes[i].height;
        const int64_t skew = w * renderHeight - h * renderWidth;
        // Cross-multiplied to avoid division: for 1366 x 768 against 1280 x 720 the skew is 480,
        // and 48000 <= 983040, so the shapes match.
        const bool sameShape = (skew < 0 ? -skew : skew) * 100 <= h * renderWidth;
        const int64_t area = w * h;
        const int64_t distance = area > wantedArea ? area - wantedArea : wantedArea - area;
        if (selection < 0 || (sameShape && !bestSameShape) || (sameShape == bestSameShape && distance < bestDistance)) {
            selection = i;
            bestSameShape = sameShape;
            bestDistance = distance;
        }
    }
    return selection;
}

void formatDisplayMode(const DisplayMode& mode, char* text, std::size_t size) {
    std::snprintf(text, size, "%d x %d", mode.width, mode.height);
}

void applyDisplayMode(int32_t index) {
    if (index < 0 || index >= displayModeCount) return;  // nothing chosen: 1280 x 720 stays
    renderWidth = displayModes[index].width;
    // The picture is 16:9 whatever the mode's shape: 1280 x 1024 renders 1280 x 720 while
    // displayHeight stays 1024.
    renderHeight = renderWidth * 9 / 16;
    displayHeight = displayModes[index].height;
    displayWidth = renderWidth;
}

int32_t runSettingsDialog(DisplayModeSource source) {
    collectDisplayModes(source);
    static char texts[MaxDisplayModes][EntryTextSize];
    static const char* entries[MaxDisplayModes];
    for (int32_t i = 0; i < displayModeCount; ++i) {
        formatDisplayMode(displayModes[i], texts[i], EntryTextSize);
        entries[i] = texts[i];
    }
    const platform::SettingsDialogContent content{
        "Tesmerid  ", "1280x720 recommended.", "Go!", "Argh.", entries, displayModeCount, preselectedDisplayMode(),
    };
    // Stays -1 unless the dialog sets it; OK then still returns 1, with the sizes unchanged.
    int32_t selection = -1;
    switch (platform::runSettingsDialog(content, &selection)) {
        case platform::DialogResult::Ok:
            applyDisplayMode(selection);
            return 1;
        case platform::DialogResult::Cancel:
            return 0;
        case platform::DialogResult::Failed:
            break;
    }
    return -1;
}
