/*
 * Halves the window space the picture leaves over: 720 lines in 1024 start at y 152.
 */
#include "common/Display.h"

int32_t renderWidth = 1280;
int32_t renderHeight = 720;
int32_t displayHeight = 720;
int32_t displayWidth = 1280;
int32_t frameCounter = 0;

Viewport letterboxViewport() {
    return Viewport{(displayWidth - renderWidth) / 2, (displayHeight - renderHeight) / 2, renderWidth,
                    renderHeight};
}
