#include "assets/ImageTexture.h"

#include <stb_image.h>

#include <climits>
#include <cstddef>

#include "common/GlApi.h"
#include "common/GrowArray.h"
#include "common/Memory.h"
#include "common/Process.h"
#include "common/Progress.h"
#include "timeline/Timeline.h"

ImageTexture imageTextureTable[ImageTextureCount] = {
    {"data/textures/rocketship_base.png", 1, 0},
    {"data/textures/rocketship_ao.png", 1, 0},
    {"data/textures/overlay#.png", 3, 0},
    {"data/textures/rocketship_bump.png", 1, 0},
    {"data/textures/rocketship_emission.png", 1, 0},
    {"data/textures/rocketship_material.png", 1, 0},
    {"data/textures/greetings#.png", 9, 0},
};

namespace {

constexpr std::size_t MaxPathLength = 255;

// fileName with every '#' replaced by the layer's digit.
void layerPath(const char* fileName, int32_t layer, char (&path)[MaxPathLength + 1]) {
    std::size_t i = 0;
    for (; fileName[i] != '\0' && i < MaxPathLength; ++i) {
        path[i] = fileName[i] == '#' ? static_cast<char>('0' + layer) : fileName[i];
    }
    path[i] = '\0';
}

struct DecodedLayer {
    unsigned char* pixels = nullptr;  // RGBA8, first file row first
};

// Reads and decodes one layer's file; any failure ends the load.
unsigned char* decodeLayer(const char* path, int* width, int* height) {
    std::size_t size = 0;
    unsigned char* bytes = readWholeFile(path, &size);
    if (!bytes) fatalError("cannot open texture image %s", path);
    if (size > static_cast<std::size_t>(INT_MAX)) {
        zeroFree(bytes);
        fatalError("texture image %s is too large", path);
    }
    int channels = 0;
    unsigned char* pixels =
        stbi_load_from_memory(bytes, static_cast<int>(size), width, height, &channels, 4);
    zeroFree(bytes);
    if (!pixels) fatalError("cannot decode texture image %s: %s", path, stbi_failure_reason());
    return pixels;
}

}  // namespace

void loadImageTextures(DemoState& state) {
    glEnable(GL_TEXTURE_2D);

    const int32_t first = state.textures.count();
    for (ImageTexture& record : imageTextureTable) state.textures.push(&record);

    for (int32_t i = first; i < state.textures.count(); ++i) {
        ImageTexture* image = state.textures[i];
        GrowArray<DecodedLayer> decoded;

        if (image->texture != 0) glDeleteTextures(1, &image->texture);
        glGenTextures(1, &image->texture);
        glBindTexture(GL_TEXTURE_2D_ARRAY, image->texture);

        int width = 0;
        int height = 0;
        for (int32_t layer = 0; layer < image->layerCount; ++layer) {
            char path[MaxPathLength + 1];
            layerPath(image->fileName, layer, path);
            int layerWidth = 0;
            int layerHeight = 0;
            DecodedLayer entry;
            entry.pixels = decodeLayer(path, &layerWidth, &layerHeight);
            if (layer == 0) {
                width = layerWidth;
                height = layerHeight;
            } else if (layerWidth != width || layerHeight != height) {
                fatalError("texture image %s is %dx%d, but the first layer is %dx%d", path, layerWidth,
                           layerHeight, width, height);
            }
            decoded.push(entry);
        }

        glTexStorage3D(GL_TEXTURE_2D_ARRAY, 1, GL_RGBA8, width, height, image->layerCount);
        for (int32_t layer = 0; layer < image->layerCount; ++layer) {
            glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, layer, width, height, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                            decoded[layer].pixels);
            stbi_image_free(decoded[layer].pixels);
            decoded[layer].pixels = nullptr;
        }

        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The storage has one level, so sampling stays on level 0.
        glGenerateMipmap(GL_TEXTURE_2D_ARRAY);

        progressStep();
    }
}
