/*
 * Makes the two shared textures once and binds each to its fixed image unit, skipping binds that
 * would change nothing. The texture names live in the demo state, while boundImages remembers what
 * was last bound, so createSharedImages has to run before the bind functions can find an image.
 */
#include "gpu/ImageUnits.h"

#include "common/GlApi.h"
#include "common/Memory.h"
#include "timeline/Timeline.h"

namespace {

// What image units 0 and 1 hold: only the two functions below bind them, so
// a pass that finds its image already there makes no call.
uint32_t boundImages[2] = {0, 0};

}  // namespace

void createSharedImages() {
    DemoState& state = demoState();
    boundImages[0] = boundImages[1] = 0;
    // One buffer serves both uploads: 512 x 256 x 16 bytes is 2 MiB, while the float image reads
    // 256 KiB and the integer image 512 KiB of it.
    void* zeros = zeroAlloc(sizeof(float) * 4 * SharedIntImageWidth * SharedIntImageHeight);
    if (state.sharedImage == 0) {
        glGenTextures(1, &state.sharedImage);
        glBindTexture(GL_TEXTURE_2D, state.sharedImage);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA16F, SharedImageSize, SharedImageSize);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, SharedImageSize, SharedImageSize, GL_RGBA, GL_FLOAT, zeros);
    }
    if (state.sharedIntImage == 0) {
        glGenTextures(1, &state.sharedIntImage);
        glBindTexture(GL_TEXTURE_2D, state.sharedIntImage);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_R32I, SharedIntImageWidth, SharedIntImageHeight);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, SharedIntImageWidth, SharedIntImageHeight, GL_RED_INTEGER, GL_INT,
                        zeros);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    zeroFree(zeros);
}

void bindSharedImage() {
    const uint32_t image = demoState().sharedImage;
    // boundImages starts at 0, so without the second test an image not yet created would pass for
    // one already bound.
    if (boundImages[0] == image && image != 0) return;
    glBindImageTexture(0, image, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA16F);
    boundImages[0] = image;
}

void bindSharedIntImage() {
    const uint32_t image = demoState().sharedIntImage;
    if (boundImages[1] == image && image != 0) return;
    glBindImageTexture(1, image, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32I);
    boundImages[1] = image;
}
