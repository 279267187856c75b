#include "gpu/ImageUnits.h"

#include "common/GlApi.h"
#include "common/Memory.h"
#include "timeline/Timeline.h"

void createSharedImages() {
    DemoState& state = demoState();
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
    glBindImageTexture(0, demoState().sharedImage, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA16F);
}

void bindSharedIntImage() {
    glBindImageTexture(1, demoState().sharedIntImage, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32I);
}
