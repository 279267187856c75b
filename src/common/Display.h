// The size of the display and of the picture, and the frame counter.
//
// renderWidth x renderHeight is the 16:9 picture (and the size of full-size
// render targets); displayWidth x displayHeight is the window. The picture
// fills the window's width and is centred vertically: the letterbox.
#pragma once

#include <cstdint>

extern int32_t renderWidth;    // 1280 until the settings dialog picks a mode
extern int32_t renderHeight;   // renderWidth * 9 / 16
extern int32_t displayHeight;  // height of the chosen mode and of the window
// Width of the window. Equal to renderWidth except where the system could
// not switch to the chosen mode and the window is wider than 16:9; the
// picture is then centred horizontally too.
extern int32_t displayWidth;
extern int32_t frameCounter;  // frames drawn so far (integer uniform 1013)

struct Viewport {
    int32_t x, y, width, height;
};

// The letterboxed 16:9 area of the window.
Viewport letterboxViewport();
