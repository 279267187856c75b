// The image-texture loader on arbitrary files: one to three layers cut from
// the input, decoded with the PNG decoder built in here (so the fuzzer sees
// inside it), and an upload stand-in that reads every pixel it is given.
//
// Input: one byte whose value modulo 3 gives the layer count minus one, then
// the layers' files, cut into equal parts.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/ImageTexture.h"
#include "common/Memory.h"

namespace {

const uint8_t* gData = nullptr;
size_t gPartSize = 0;

// Serves layer N's part as the file "layerN.png".
unsigned char* readPart(const char* path, std::size_t* size, const char** reason) {
    const char* digit = std::strpbrk(path, "0123456789");
    if (!digit) {
        *reason = "no such file";
        return nullptr;
    }
    const size_t layer = static_cast<size_t>(*digit - '0');
    auto* bytes = static_cast<unsigned char*>(zeroAlloc(gPartSize + 1));
    if (gPartSize > 0) std::memcpy(bytes, gData + layer * gPartSize, gPartSize);
    *size = gPartSize;
    return bytes;
}

// What the upload would read.
unsigned stubUpload(const ImageLayers& layers) {
    unsigned sum = 0;
    const size_t bytes = static_cast<size_t>(layers.width) * static_cast<size_t>(layers.height) * 4u;
    for (int32_t layer = 0; layer < layers.count; ++layer)
        for (size_t i = 0; i < bytes; ++i) sum += layers.pixels[layer][i];
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int32_t layers = 1 + data[0] % 3;
    gData = data + 1;
    gPartSize = (size - 1) / static_cast<size_t>(layers);
    ImageLayers decoded;
    std::string error;
    if (decodeImageLayers("layer#.png", layers, decoded, error, &readPart)) {
        if (decoded.count != layers || decoded.width <= 0 || decoded.height <= 0) std::abort();
        volatile unsigned sink = stubUpload(decoded);
        (void)sink;
        freeImageLayers(decoded);
    } else if (error.empty() || error.find('\n') != std::string::npos) {
        std::fprintf(stderr, "not one line of error: \"%s\"\n", error.c_str());
        std::abort();
    }
    return 0;
}
