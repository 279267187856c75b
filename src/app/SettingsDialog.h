// The settings dialog: the display's 32-bit modes in a list, 1280 x 720 (or
// the mode closest to it) preselected, "Go!" and "Argh.".
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Platform.h"

struct DisplayMode {
    int32_t width;
    int32_t height;
};

inline constexpr int32_t MaxDisplayModes = 4096;

extern DisplayMode displayModes[MaxDisplayModes + 1];
extern int32_t displayModeCount;

// Where the modes come from: the display, or a table in the tests.
using DisplayModeSource = bool (*)(int32_t index, platform::DisplayModeInfo* mode);

// Fills displayModes from the source: 32-bit modes only, a size equal to
// the last listed one folded, at most MaxDisplayModes entries.
void collectDisplayModes(DisplayModeSource source);
// The entry to preselect: the last one of renderWidth x renderHeight; where
// there is none, the closest (same aspect ratio first, then the nearest
// number of pixels); -1 when the list is empty.
int32_t preselectedDisplayMode();
// The list text of an entry, "1280 x 720".
void formatDisplayMode(const DisplayMode& mode, char* text, std::size_t size);
// OK with entry index: the size globals take its size. With no entry
// selected (-1) they keep 1280 x 720.
void applyDisplayMode(int32_t index);

// Shows the dialog. 1 after OK (size globals set), 0 after Cancel or the
// close box, -1 when the dialog could not be shown (globals untouched).
int32_t runSettingsDialog(DisplayModeSource source = &platform::displayMode);
