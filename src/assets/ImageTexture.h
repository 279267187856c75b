// Image textures: PNG files as 2D array textures, one array per entry of a
// fixed table; a numbered series of files becomes the layers of one array.
#pragma once

#include <cstdint>

struct DemoState;

struct ImageTexture {
    // Path relative to the working directory; each '#' stands for the layer
    // number.
    const char* fileName;
    int32_t layerCount;
    uint32_t texture;  // GL_TEXTURE_2D_ARRAY name; 0 until loaded
};

inline constexpr int32_t ImageTextureCount = 7;

// The records themselves; DemoState::textures points at them.
extern ImageTexture imageTextureTable[ImageTextureCount];

// Appends the seven records to state.textures and builds their array
// textures: RGBA8, one level, linear filtering, clamped. One progress step
// per texture. Leaves GL_TEXTURE_2D enabled and the last array texture bound
// to the active unit. A file that is missing or cannot be decoded, or a layer
// whose size differs from the first, ends the process with one line on
// stderr naming the file and exit code 1.
void loadImageTextures(DemoState& state);
