// Image textures: PNG files as 2D array textures, one array per entry of a
// fixed table; a numbered series of files becomes the layers of one array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/GrowArray.h"
#include "common/Memory.h"

struct ImageTexture {
    // Path relative to the working directory; each '#' stands for the layer
    // number.
    const char* fileName;
    int32_t layerCount;
    uint32_t texture;  // GL_TEXTURE_2D_ARRAY name; 0 until loaded
};

inline constexpr int32_t ImageTextureCount = 7;

// The records themselves; the demo state's list of textures points at them.
extern ImageTexture imageTextureTable[ImageTextureCount];

// Layers of one array texture: a single digit stands for each '#'.
inline constexpr int32_t MaxImageLayers = 10;

// The decoded layers of one array texture, RGBA8, first file row first.
struct ImageLayers {
    int32_t width = 0;
    int32_t height = 0;
    int32_t count = 0;
    unsigned char* pixels[MaxImageLayers] = {};
};

// How a layer's file is read: readWholeFile, or a stand-in in tests.
using LayerFileReader = unsigned char* (*)(const char* path, std::size_t* size, const char** reason);

// Reads and decodes the layerCount files of fileName ('#' = layer number).
// False, with error set to one line naming the file and what is wrong, when a
// file cannot be read or decoded or a layer's size differs from the others;
// nothing stays allocated then. Never ends the process.
bool decodeImageLayers(const char* fileName, int32_t layerCount, ImageLayers& out, std::string& error,
                       LayerFileReader read = &readWholeFile);
// Frees the pixels of decoded layers.
void freeImageLayers(ImageLayers& layers);

// Mip levels of an image of that size, down to 1 x 1: 1 + floor(log2 of the
// larger side).
int32_t imageLevelCount(int32_t width, int32_t height);

// Appends the seven records to textures and builds their array
// textures: RGBA8 with the whole mip chain, trilinear filtering, clamped. One progress step
// per texture. Leaves GL_TEXTURE_2D enabled and the last array texture bound
// to the active unit. A file that is missing or cannot be decoded, or a layer
// whose size differs from the others, ends the process with one line on
// stderr naming the file and exit code 1.
void loadImageTextures(GrowArray<ImageTexture*>& textures);
