#include "assets/ImageTexture.h"

#include <stb_image.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <string>

#include "common/GlApi.h"
#include "common/Memory.h"
#include "common/Process.h"
#include "common/Progress.h"

ImageTexture imageTextureTable[ImageTextureCount] = {
    {"data/textures/rocketship_base.png", 1, 0},
    {"data/textures/rocketship_ao.png", 1, 0},
    {"data/textures/overlay#.png", 10, 0},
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
        // One character per '#', so layer must be 0 to 9; MaxImageLayers keeps it there.
        path[i] = fileName[i] == '#' ? static_cast<char>('0' + layer) : fileName[i];
    }
    path[i] = '\0';
}

// The decoder's reason, kept on one printable line: it may quote bytes of
// the file (an unknown chunk's name).
std::string printable(const char* text) {
    // A std::string must not be built from a null pointer, hence the fallback text.
    std::string out = text ? text : "unknown reason";
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
    return out;
}

// What is wrong with a file before the decoder sees it: empty, not a PNG
// (the decoder of one build knows other formats, the other's does not: both
// take PNG alone), or cut off before its end chunk. Empty when nothing is.
std::string pngProblem(const unsigned char* bytes, std::size_t size) {
    static const unsigned char Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size == 0) return "is empty";
    if (size < sizeof Signature || std::memcmp(bytes, Signature, sizeof Signature) != 0) return "is not a PNG file";
    // Chunks: length (4 bytes, big-endian), type (4), data, CRC (4).
    std::size_t at = sizeof Signature;
    for (;;) {
        if (size - at < 12) break;
        const uint32_t length = (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) |
                                (uint32_t(bytes[at + 2]) << 8) | uint32_t(bytes[at + 3]);
        if (length > size - at - 12) break;
        if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) return "";
        at += 12 + length;
    }
    return "is cut off after " + std::to_string(size) + " bytes";
}

std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

int32_t imageLevelCount(int32_t width, int32_t height) {
    int32_t levels = 1;
    // Halving rounds down as mip sizes do: 1000 x 600 goes 1000, 500, 250, 125, 62, 31, 15, 7, 3,
    // 1, which is 10 levels.
    for (int32_t side = width > height ? width : height; side > 1; side /= 2) ++levels;
    return levels;
}

void freeImageLayers(ImageLayers& layers) {
    for (unsigned char*& pixels : layers.pixels) {
        if (pixels) stbi_image_free(pixels);
        // Nulling each pointer makes a second call on the same layers harmless.
        pixels = nullptr;
    }
    layers.count = 0;
}

bool decodeImageLayers(const char* fileName, int32_t layerCount, ImageLayers& out, std::string& error,
                       LayerFileReader read) {
    out = ImageLayers{};
    if (layerCount < 1 || layerCount > MaxImageLayers) {
        error = std::string("texture image ") + fileName + " has " + std::to_string(layerCount) +
                " layers, not 1 to " + std::to_string(MaxImageLayers);
        return false;
    }
    char paths[MaxImageLayers][MaxPathLength + 1];
    int widths[MaxImageLayers] = {};
    int heights[MaxImageLayers] = {};
    for (int32_t layer = 0; layer < layerCount; ++layer) {
        char* path = paths[layer];
        layerPath(fileName, layer, paths[layer]);
        std::size_t size = 0;
        const char* reason = nullptr;
        unsigned char* bytes = read(path, &size, &reason);
        if (!bytes) {
            error = std::string("cannot open texture image ") + path + " (" + (reason ? reason : "unreadable") + ")";
        } else if (size > static_cast<std::size_t>(INT_MAX)) {
            error = std::string("texture image ") + path + " is too large";
        } else if (const std::string problem = pngProblem(bytes, size); !problem.empty()) {
            error = std::string("texture image ") + path + " " + problem;
        } else {
            int channels = 0;
            out.pixels[layer] = stbi_load_from_memory(bytes, static_cast<int>(size), &widths[layer], &heights[layer],
                                                      &channels, 4);
            if (!out.pixels[layer])
                error = std::string("cannot decode texture image ") + path + ": " + printable(stbi_failure_reason());
        }
        zeroFree(bytes);
        out.count = layer + 1;
        if (!error.empty()) {
            freeImageLayers(out);
            return false;
        }
    }
    // The size most layers share (the first layer's on a tie) is the
    // texture's; the first layer of another size is the one named.
    int32_t reference = 0;
    int32_t referenceVotes = 0;
    for (int32_t i = 0; i < layerCount; ++i) {
        int32_t votes = 0;
        for (int32_t j = 0; j < layerCount; ++j) votes += widths[j] == widths[i] && heights[j] == heights[i];
        if (votes > referenceVotes) {
            reference = i;
            referenceVotes = votes;
        }
    }
    for (int32_t layer = 0; layer < layerCount; ++layer) {
        if (widths[layer] == widths[reference] && heights[layer] == heights[reference]) continue;
        error = std::string("texture image ") + paths[layer] + " is " + sizeText(widths[layer], heights[layer]) +
                ", but " + paths[reference] + " is " + sizeText(widths[reference], heights[reference]) + " (" +
                std::to_string(referenceVotes) + " of the " + std::to_string(layerCount) +
                " layers have that size; all must be the same)";
        freeImageLayers(out);
        return false;
    }
    out.width = widths[0];
    out.height = heights[0];
    return true;
}

// True when every texel of every layer is grey (red, green and blue equal)
// and opaque: such an image is kept as one channel read back as (r, r, r, 1),
// which samples exactly as the four channels would at a quarter of the memory.
bool opaqueGrey(const ImageLayers& decoded) {
    // Widened before multiplying, so a large image does not overflow a 32-bit product.
    const std::size_t texels = static_cast<std::size_t>(decoded.width) * static_cast<std::size_t>(decoded.height);
    for (int32_t layer = 0; layer < decoded.count; ++layer) {
        const unsigned char* p = decoded.pixels[layer];
        for (std::size_t i = 0; i < texels; ++i, p += 4)
            if (p[0] != p[1] || p[0] != p[2] || p[3] != 255) return false;
    }
    return true;
}

void loadImageTextures(GrowArray<ImageTexture*>& textures) {
    glEnable(GL_TEXTURE_2D);

    const int32_t first = textures.count();
    for (ImageTexture& record : imageTextureTable) textures.push(&record);

    for (int32_t i = first; i < textures.count(); ++i) {
        ImageTexture* image = textures[i];
        ImageLayers decoded;
        std::string error;
        if (!decodeImageLayers(image->fileName, image->layerCount, decoded, error)) fatalError("%s", error.c_str());

        if (image->texture != 0) glDeleteTextures(1, &image->texture);
        glGenTextures(1, &image->texture);
        glBindTexture(GL_TEXTURE_2D_ARRAY, image->texture);

        const bool grey = opaqueGrey(decoded);
        glTexStorage3D(GL_TEXTURE_2D_ARRAY, imageLevelCount(decoded.width, decoded.height), grey ? GL_R8 : GL_RGBA8,
                       decoded.width, decoded.height, image->layerCount);
        if (grey) {
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_SWIZZLE_G, GL_RED);
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_SWIZZLE_B, GL_RED);
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_SWIZZLE_A, GL_ONE);
        }
        for (int32_t layer = 0; layer < image->layerCount; ++layer) {
            glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, layer, decoded.width, decoded.height, 1, GL_RGBA,
                            GL_UNSIGNED_BYTE, decoded.pixels[layer]);
        }
        freeImageLayers(decoded);

        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The whole chain, so that a minified image is filtered, not aliased.
        glGenerateMipmap(GL_TEXTURE_2D_ARRAY);

        progressStep();
    }
}
