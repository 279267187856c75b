// PNG files as array textures: layer counts and order, format, the GL state
// left behind, progress steps, and the stop on a missing, undecodable or
// mismatched file.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "GlTestContext.h"
#include "ScratchDir.h"
#include "assets/ImageTexture.h"
#include "common/Progress.h"
#include "timeline/Timeline.h"

namespace {

int gProgressSteps = 0;
void countProgressStep() { ++gProgressSteps; }

// Pixel (x, y) of layer has red 20 * layer, green 200 on the last row only,
// blue 7 * x.
void writePng(const std::filesystem::path& file, int width, int height, int components, int layer) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height * components));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[static_cast<size_t>((y * width + x) * components)];
            const unsigned char rgba[4] = {static_cast<unsigned char>(20 * layer),
                                           static_cast<unsigned char>(y == height - 1 ? 200 : 0),
                                           static_cast<unsigned char>(7 * x), 255};
            for (int c = 0; c < components; ++c) p[c] = components == 1 ? 90 : rgba[c];
        }
    }
    std::filesystem::create_directories(file.parent_path());
    ASSERT_NE(stbi_write_png(file.string().c_str(), width, height, components, pixels.data(), width * components), 0)
        << file;
}

struct FixtureImage {
    const char* name;
    int width, height, components, layers;
};

// One image per file of the table: sizes differ between textures, grey,
// RGB and RGBA files are mixed.
const FixtureImage FixtureImages[] = {
    {"rocketship_base", 4, 2, 4, 1},     {"rocketship_ao", 2, 2, 1, 1},       {"overlay", 4, 4, 3, 10},
    {"rocketship_bump", 2, 2, 4, 1},     {"rocketship_emission", 2, 2, 4, 1}, {"rocketship_material", 2, 2, 4, 1},
    {"greetings", 8, 4, 4, 9},
};

void writeTextureFiles(const std::filesystem::path& root) {
    for (const FixtureImage& image : FixtureImages) {
        for (int layer = 0; layer < image.layers; ++layer) {
            const std::string name = std::string(image.name) + (image.layers > 1 ? std::to_string(layer) : "") + ".png";
            writePng(root / "data/textures" / name, image.width, image.height, image.components, layer);
        }
    }
}

class ImageTextures : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ensureGlContext());
        previous_ = std::filesystem::current_path();
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        setProgressStepHandler(nullptr);
    }
    // Runs the load with root as the working directory.
    static void loadFrom(const std::filesystem::path& root, DemoState& state) {
        std::filesystem::current_path(root);
        loadImageTextures(state.textures);
    }

    std::filesystem::path previous_;
};

GLint levelParameter(GLenum name) {
    GLint value = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, name, &value);
    return value;
}

GLint textureParameter(GLenum name) {
    GLint value = -1;
    glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, name, &value);
    return value;
}

}  // namespace

TEST_F(ImageTextures, SevenArrayTexturesWithTheirLayersInOrder) {
    ScratchDir dir;
    writeTextureFiles(dir.root());
    DemoState state;
    gProgressSteps = 0;
    setProgressStepHandler(countProgressStep);
    loadFrom(dir.root(), state);

    EXPECT_EQ(gProgressSteps, 7);
    ASSERT_EQ(state.textures.count(), 7);
    const int32_t expectedLayers[] = {1, 1, 10, 1, 1, 1, 9};
    for (int32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(FixtureImages[i].name);
        EXPECT_EQ(state.textures[i], &imageTextureTable[i]);
        EXPECT_EQ(imageTextureTable[i].layerCount, expectedLayers[i]);
        ASSERT_NE(imageTextureTable[i].texture, 0u);
        glBindTexture(GL_TEXTURE_2D_ARRAY, imageTextureTable[i].texture);
        EXPECT_EQ(levelParameter(GL_TEXTURE_DEPTH), expectedLayers[i]);
        EXPECT_EQ(levelParameter(GL_TEXTURE_WIDTH), FixtureImages[i].width);
        EXPECT_EQ(levelParameter(GL_TEXTURE_HEIGHT), FixtureImages[i].height);
        // Only the grey file (every texel grey and opaque) keeps one channel.
        EXPECT_EQ(levelParameter(GL_TEXTURE_INTERNAL_FORMAT), i == 1 ? GL_R8 : GL_RGBA8);
        // The whole chain, down to 1 x 1.
        EXPECT_EQ(textureParameter(GL_TEXTURE_IMMUTABLE_LEVELS),
                  imageLevelCount(FixtureImages[i].width, FixtureImages[i].height));
        EXPECT_EQ(textureParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(textureParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(textureParameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(textureParameter(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    }

    // Layer L holds file L; the file's first row is row 0.
    glBindTexture(GL_TEXTURE_2D_ARRAY, imageTextureTable[6].texture);
    std::vector<unsigned char> texels(8 * 4 * 9 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    for (int layer = 0; layer < 9; ++layer) {
        const unsigned char* first = &texels[static_cast<size_t>(layer * 8 * 4 * 4)];
        const unsigned char* lastRow = first + 3 * 8 * 4;
        EXPECT_EQ(first[0], 20 * layer) << "layer " << layer;
        EXPECT_EQ(first[1], 0) << "layer " << layer;
        EXPECT_EQ(lastRow[1], 200) << "layer " << layer;
        EXPECT_EQ(lastRow[4 * 5 + 2], 35) << "layer " << layer;
    }
    // The chain is built: the 1 x 1 level of a layer is its mean (green 200
    // on one row of four, blue 7 x column).
    unsigned char coarsest[9 * 4];
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 3, GL_RGBA, GL_UNSIGNED_BYTE, coarsest);
    EXPECT_NEAR(coarsest[1], 50, 2);
    EXPECT_NEAR(coarsest[2], 24.5, 2);

    // A grey file is sampled as (grey, grey, grey, 1), as four channels
    // would be; RGB files arrive as RGBA with alpha 255.
    glBindTexture(GL_TEXTURE_2D_ARRAY, imageTextureTable[1].texture);
    unsigned char grey[2 * 2];
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RED, GL_UNSIGNED_BYTE, grey);
    EXPECT_EQ(grey[0], 90);
    EXPECT_EQ(textureParameter(GL_TEXTURE_SWIZZLE_R), GL_RED);
    EXPECT_EQ(textureParameter(GL_TEXTURE_SWIZZLE_G), GL_RED);
    EXPECT_EQ(textureParameter(GL_TEXTURE_SWIZZLE_B), GL_RED);
    EXPECT_EQ(textureParameter(GL_TEXTURE_SWIZZLE_A), GL_ONE);
    glBindTexture(GL_TEXTURE_2D_ARRAY, imageTextureTable[3].texture);
    EXPECT_EQ(textureParameter(GL_TEXTURE_SWIZZLE_G), GL_GREEN);
    glBindTexture(GL_TEXTURE_2D_ARRAY, imageTextureTable[2].texture);
    std::vector<unsigned char> overlay(4 * 4 * 10 * 4);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, overlay.data());
    EXPECT_EQ(overlay[2 * 64 + 3], 255);
    EXPECT_EQ(overlay[2 * 64], 40);

    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ImageTextures, LeavesTexturingEnabledAndReplacesOldNamesOnASecondLoad) {
    ScratchDir dir;
    writeTextureFiles(dir.root());
    DemoState first;
    loadFrom(dir.root(), first);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), imageTextureTable[6].texture);

    GLuint old[ImageTextureCount];
    for (int32_t i = 0; i < ImageTextureCount; ++i) old[i] = imageTextureTable[i].texture;
    DemoState second;
    loadFrom(dir.root(), second);
    for (int32_t i = 0; i < ImageTextureCount; ++i) {
        EXPECT_NE(imageTextureTable[i].texture, 0u);
        if (imageTextureTable[i].texture != old[i]) {
            EXPECT_FALSE(glIsTexture(old[i])) << "texture " << i;
        }
    }
    EXPECT_EQ(second.textures.count(), 7);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each case breaks one file; the load stops with one line naming it.
TEST_F(ImageTextures, BadFileEndsTheLoadNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        const char* file;
        void (*breakIt)(const std::filesystem::path& file);
        const char* says = "";  // what the line says after the file's name
    };
    const Case cases[] = {
        {"missing", "greetings5.png", [](const std::filesystem::path& f) { std::filesystem::remove(f); }},
        {"undecodable", "rocketship_bump.png",
         [](const std::filesystem::path& f) {
             std::ofstream(f, std::ios::binary | std::ios::trunc) << "not a picture";
         },
         " is not a PNG file"},
        {"empty", "rocketship_base.png",
         [](const std::filesystem::path& f) { std::ofstream(f, std::ios::binary | std::ios::trunc); }, " is empty"},
        {"other size", "overlay1.png", [](const std::filesystem::path& f) { writePng(f, 2, 2, 4, 1); }, " is 2x2"},
        // The odd one out is named, also when it is the first layer.
        {"first layer of another size", "greetings0.png", [](const std::filesystem::path& f) { writePng(f, 2, 2, 4, 0); },
         " is 2x2"},
        {"folder", "rocketship_ao.png",
         [](const std::filesystem::path& f) {
             std::filesystem::remove(f);
             std::filesystem::create_directory(f);
         },
         " \\(is a directory\\)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixed folder per case: the death-test child runs this body again
        // and must find the same files; it ends without cleaning up, the
        // parent removes the folder.
        const std::filesystem::path root =
            std::filesystem::path(ASSETS_IO_SCRATCH_DIR) / (std::string("bad_texture_") + c.name);
        std::filesystem::remove_all(root);
        writeTextureFiles(root);
        c.breakIt(root / "data/textures" / c.file);
        DemoState state;
        const std::string pattern = std::string("quorvane: [^\n]*") + c.file + c.says;
        EXPECT_EXIT(loadFrom(root, state), testing::ExitedWithCode(1), pattern);
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(root);
    }
}

namespace {

std::string pngChunk(const std::string& type, const std::string& data) {
    const auto n = static_cast<uint32_t>(data.size());
    const char length[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                            static_cast<char>(n)};
    return std::string(length, 4) + type + data + std::string(4, '\0');  // the decoder skips the CRC
}

// A 1x1 picture whose second chunk has a name of control characters.
std::string oddChunkPng() {
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           pngChunk("IHDR", std::string("\0\0\0\1\0\0\0\1\x08\x06\0\0\0", 13)) + pngChunk("\n\x01\x02\x03", "") +
           pngChunk("IEND", "");
}

// The bytes the stand-in reader hands out.
std::string gLayerBytes;

unsigned char* readLayerBytes(const char*, std::size_t* size, const char**) {
    auto* bytes = static_cast<unsigned char*>(zeroAlloc(gLayerBytes.size() + 1));
    std::memcpy(bytes, gLayerBytes.data(), gLayerBytes.size());
    *size = gLayerBytes.size();
    return bytes;
}

}  // namespace

// The decoder quotes bytes of the file in some of its reasons: the error
// stays one printable line.
TEST(ImageLayers, DecoderReasonsStayOnOnePrintableLine) {
    ImageLayers layers;
    std::string error;
    gLayerBytes = oddChunkPng();
    EXPECT_FALSE(decodeImageLayers("odd.png", 1, layers, error, &readLayerBytes));
    EXPECT_EQ(error, "cannot decode texture image odd.png: ???? PNG chunk not known");
    EXPECT_EQ(layers.count, 0);
}

// Only whole PNG files are taken, on every platform (the system's decoder
// of one build knows other formats too, the other's does not), and the line
// says what is wrong before the decoder tries.
TEST(ImageLayers, FilesThatAreNotWholePngsSayWhat) {
    const std::string whole = std::string("\x89PNG\r\n\x1a\n", 8) +
                              pngChunk("IHDR", std::string("\0\0\0\1\0\0\0\1\x08\x06\0\0\0", 13)) +
                              pngChunk("IDAT", std::string(12, '\0')) + pngChunk("IEND", "");
    struct Case {
        const char* what;
        std::string bytes;
        std::string says;
    };
    const Case cases[] = {
        {"empty", "", "is empty"},
        {"JPEG", std::string("\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20), "is not a PNG file"},
        {"GIF", "GIF89a\x01\0\x01\0\0\0\0;", "is not a PNG file"},
        {"BMP", std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18), "is not a PNG file"},
        {"half a signature", whole.substr(0, 4), "is not a PNG file"},
        {"cut in a chunk", whole.substr(0, 40), "is cut off after 40 bytes"},
        {"no end chunk", whole.substr(0, whole.size() - 12),
         "is cut off after " + std::to_string(whole.size() - 12) + " bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gLayerBytes = c.bytes;
        ImageLayers layers;
        std::string error;
        EXPECT_FALSE(decodeImageLayers("data/textures/x.png", 1, layers, error, &readLayerBytes));
        EXPECT_EQ(error, "texture image data/textures/x.png " + c.says);
    }
}

TEST(ImageLevels, CountDownToOneByOne) {
    const int32_t cases[][3] = {{1, 1, 1}, {2, 2, 2}, {8, 4, 4}, {4, 8, 4}, {1024, 1024, 11}, {1366, 3, 11}};
    for (const auto& c : cases) EXPECT_EQ(imageLevelCount(c[0], c[1]), c[2]) << c[0] << "x" << c[1];
}
