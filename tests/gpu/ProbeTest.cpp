// Environment probes: face sizes, the probe table, and the whole capture and
// filtering sequence on a small scene (tiny sample counts).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "SceneFixture.h"
#include "ShaderTexts.h"
#include "platform/HeadlessGl.h"

namespace {

using namespace scenetest;

class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL();
        resetWorld();
        savedQuality = probeQuality;
        probeQuality = 0.01f;
        gltest::takeGlErrors();
    }
    void TearDown() override {
        probeQuality = savedQuality;
        releaseEffects();
        releaseProbes();
    }

    static std::set<uint32_t> names(const EnvProbe& p) {
        std::set<uint32_t> out;
        for (int32_t l = 0; l < p.cubeTextures.count(); ++l) out.insert(p.cubeTextures[l]);
        return out;
    }
    static void note(std::set<uint32_t>& seen, EnvProbe& p) {
        for (uint32_t n : names(p)) seen.insert(n);
    }
    // Every level: the probe's own one-level view (the scenes sample level
    // 0 only), the six faces at the level's size, colour with a shared
    // exponent.
    static void expectComplete(EnvProbe& p) {
        ASSERT_EQ(p.cubeTextures.count(), ProbeLevelCount);
        for (int32_t l = 0; l < ProbeLevelCount; ++l) {
            SCOPED_TRACE(testing::Message() << "level " << l);
            EXPECT_TRUE(glIsTexture(p.cubeTextures[l]));
            EXPECT_EQ(p.cubeTextures[l], p.levelViews[l]);
            glBindTexture(GL_TEXTURE_CUBE_MAP, p.cubeTextures[l]);
            GLint levels = 0;
            glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_VIEW_NUM_LEVELS, &levels);
            EXPECT_EQ(levels, 1);
            for (int f = 0; f < 6; ++f) {
                GLint w = 0, format = 0;
                const GLenum target = static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f);
                glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &w);
                glGetTexLevelParameteriv(target, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
                EXPECT_EQ(w, p.faceSizes[l]);
                EXPECT_EQ(format, GL_RGB9_E5);
            }
        }
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
    // Largest channel of one face of a level, and whether all is finite.
    static float brightest(const EnvProbe& p, int32_t level, int face, bool& finite) {
        const int32_t size = p.faceSizes[level];
        std::vector<float> texels(static_cast<std::size_t>(size * size * 4));
        glBindTexture(GL_TEXTURE_CUBE_MAP, p.cubeTextures[level]);
        glGetTexImage(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_RGBA, GL_FLOAT, texels.data());
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        float m = 0.0f;
        finite = true;
        for (std::size_t i = 0; i < texels.size(); i += 4) {
            for (int j = 0; j < 3; ++j) {
                finite = finite && std::isfinite(texels[i + j]);
                m = std::max(m, texels[i + j]);
            }
        }
        return m;
    }

    float savedQuality = 1.0f;
};

TEST_F(ProbeTest, FaceSizesShrinkWithRoughness) {
    const int32_t expected[ProbeLevelCount] = {512, 256, 128, 64, 64, 64, 32, 32, 32, 32, 32};
    EnvProbe probe;
    createProbeTextures(probe);
    expectComplete(probe);
    for (int32_t l = 0; l < ProbeLevelCount; ++l) {
        EXPECT_EQ(probeFaceSize(l), expected[l]) << "level " << l;
        EXPECT_EQ(probe.faceSizes[l], expected[l]) << "level " << l;
    }
    // A second call keeps the textures it made.
    const std::set<uint32_t> before = names(probe);
    createProbeTextures(probe);
    EXPECT_EQ(names(probe), before);
    // Fresh probe textures are black.
    bool finite = false;
    EXPECT_EQ(brightest(probe, 0, 2, finite), 0.0f);
    EXPECT_TRUE(gltest::takeGlErrors().empty());
}

// The shading pass reads the levels from the probe's storage, at the places
// the scene programs are given: each level, filled with its own colour
// through its view, is found there, in a captured probe and in the small
// black one that stands in for none.
TEST_F(ProbeTest, EveryLevelIsWhereTheScenesReadIt) {
    // The scene texts' own definition, for compilers that read them alone,
    // is the engine's.
    std::string define = probeLevelPlacesDefine();
    define.pop_back();  // its line's end
    for (const char* sceneText : {glslSceneGroundFrag, glslSceneSpheresFrag, glslSceneTunnelFrag})
        EXPECT_NE(std::strstr(sceneText, define.c_str()), nullptr) << define;
    int places[ProbeLevelCount][3] = {};
    const char* text = std::strstr(probeLevelPlacesDefine(), "ivec3(");
    for (int32_t l = 0; l < ProbeLevelCount; ++l) {
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(std::sscanf(text, "ivec3(%d, %d, %d)", &places[l][0], &places[l][1], &places[l][2]), 3);
        text = std::strstr(text + 1, "ivec3(");
    }
    EnvProbe captured;
    for (EnvProbe* p : {&captured, &defaultProbe}) {
        SCOPED_TRACE(p == &defaultProbe ? "the default probe" : "a probe");
        createProbeTextures(*p);
        ASSERT_LE(p->levelStorageCount, ProbeStorageUnits);
        for (int32_t l = 0; l < ProbeLevelCount; ++l) {
            const int32_t size = p->faceSizes[l];
            std::vector<float> texels(static_cast<std::size_t>(size * size * 3));
            glBindTexture(GL_TEXTURE_CUBE_MAP, p->levelViews[l]);
            for (int f = 0; f < 6; ++f) {
                std::fill(texels.begin(), texels.end(), static_cast<float>(l + 1 + 16 * f));
                glTexSubImage2D(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, 0, 0, size, size, GL_RGB,
                                GL_FLOAT, texels.data());
            }
        }
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        for (int32_t l = 0; l < ProbeLevelCount; ++l) {
            SCOPED_TRACE(testing::Message() << "level " << l);
            const int storage = places[l][0], mip = places[l][1], cube = places[l][2];
            ASSERT_LT(storage, p->levelStorageCount);
            const int32_t size = p->faceSizes[l];
            const std::size_t face = static_cast<std::size_t>(size * size * 3);
            std::vector<float> texels;
            if (storage == 0) {
                texels.resize(6 * face);
                glBindTexture(GL_TEXTURE_CUBE_MAP, p->levelStorage[0]);
                GLint width = 0;
                glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X, mip, GL_TEXTURE_WIDTH, &width);
                ASSERT_EQ(width, size);
                for (int f = 0; f < 6; ++f)
                    glGetTexImage(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), mip, GL_RGB, GL_FLOAT,
                                  texels.data() + f * face);
                glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
            } else {
                glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, p->levelStorage[storage]);
                GLint width = 0, layers = 0;
                glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_ARRAY, 0, GL_TEXTURE_WIDTH, &width);
                glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_ARRAY, 0, GL_TEXTURE_DEPTH, &layers);
                ASSERT_EQ(width, size);
                ASSERT_LE(6 * (cube + 1), layers);
                std::vector<float> all(static_cast<std::size_t>(layers) * face);
                glGetTexImage(GL_TEXTURE_CUBE_MAP_ARRAY, 0, GL_RGB, GL_FLOAT, all.data());
                glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, 0);
                texels.assign(all.begin() + static_cast<std::ptrdiff_t>(6 * cube * face),
                              all.begin() + static_cast<std::ptrdiff_t>(6 * (cube + 1) * face));
            }
            for (int f = 0; f < 6; ++f) {
                EXPECT_EQ(texels[f * face], static_cast<float>(l + 1 + 16 * f)) << "face " << f;
                EXPECT_EQ(texels[f * face + face - 1], static_cast<float>(l + 1 + 16 * f)) << "face " << f;
            }
        }
    }
    // The default probe is black again for the tests after this one.
    clearProbeLevels(0, defaultProbe);
    EXPECT_TRUE(gltest::takeGlErrors().empty());
}

TEST_F(ProbeTest, ProbesFollowTheTable) {
    DemoState& s = demoState();
    releaseProbes();
    createProbes();
    ASSERT_EQ(s.envProbes.count(), ProbeCount);
    for (int32_t i = 0; i < ProbeCount; ++i) {
        EXPECT_EQ(s.envProbes[i]->captureBeat, probeTable[i].captureBeat);
        for (int j = 0; j < 3; ++j) EXPECT_EQ(s.envProbes[i]->position[j], probeTable[i].position[j]);
        EXPECT_EQ(s.envProbes[i]->cubeTextures.count(), 0);
        EXPECT_EQ(getProbe(i), s.envProbes[i]);
    }
    EXPECT_EQ(getProbe(-1), nullptr);
    EXPECT_EQ(getProbe(ProbeCount), nullptr);
    EXPECT_EQ(getProbe(65535), nullptr);
}

TEST_F(ProbeTest, RenderingLeavesCompleteCubeMapsAndNoStaleTextures) {
    // Probes 0 (beat 185.5) and 1 (beat 388.75) see two different scenes;
    // each scene lights itself with probe 0.
    DemoState& s = demoState();
    releaseProbes();
    createProbes();
    for (int32_t i = 2; i < s.envProbes.count(); ++i) delete s.envProbes[i];
    GrowArray<EnvProbe*> two;
    two.push(s.envProbes[0]);
    two.push(s.envProbes[1]);
    s.envProbes = two;
    addEffect(createShaderSceneEffect(), 0.0f, 200.0f, {{BindSceneProgram, 38}, {BindProbe, 0}});
    Effect* meshes = addEffect(createFourMeshSceneEffect(), 200.0f, 500.0f, {{BindSceneProgram, 40}, {BindProbe, 0}});
    meshes->addBinding(BindMesh, 0);
    meshes->addBinding(BindMeshProgram, 32);
    addMeshTextures(meshes, 1);

    std::set<uint32_t> seen;
    for (int32_t i = 0; i < s.envProbes.count(); ++i) {
        createProbeTextures(*s.envProbes[i]);
        note(seen, *s.envProbes[i]);
    }
    renderProbes();
    // Step by step once more on probe 0, noting the names in between.
    EnvProbe& p = *s.envProbes[0];
    note(seen, p);
    captureProbe(p);
    note(seen, p);
    prefilterProbe(p, 0.1f, false);
    note(seen, p);
    prefilterProbe(p, 1.0f, true);
    note(seen, p);
    packProbe(p);
    releaseCaptureTexture();
    EXPECT_TRUE(gltest::takeGlErrors().empty());

    std::set<uint32_t> final;
    for (int32_t i = 0; i < s.envProbes.count(); ++i) {
        SCOPED_TRACE(testing::Message() << "probe " << i);
        EnvProbe& probe = *s.envProbes[i];
        expectComplete(probe);
        // A deleted texture still attached to a framebuffer lives on: the
        // capture and filter framebuffers hold nothing once done.
        static const auto attachmentParameter = reinterpret_cast<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC>(
            platform::headlessProcAddress("glGetFramebufferAttachmentParameteriv"));
        for (uint32_t framebuffer : {probe.captureFramebuffer, probe.filterFramebuffer}) {
            GLint type = -1;
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            attachmentParameter(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                  GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            EXPECT_EQ(type, GL_NONE) << "framebuffer " << framebuffer;
        }
        for (uint32_t n : names(probe)) final.insert(n);
        // The capture saw something, and filtering produced finite light.
        bool finite = false;
        float sharp = 0.0f;
        for (int f = 0; f < 6; ++f) sharp = std::max(sharp, brightest(probe, 0, f, finite));
        EXPECT_GT(sharp, 0.01f);
        for (int32_t l : {1, 5, 10}) {
            EXPECT_GT(brightest(probe, l, 2, finite), 0.0f) << "level " << l;
            EXPECT_TRUE(finite) << "level " << l;
        }
        // The scenes read it as holding light.
        EXPECT_TRUE(probe.lit);
    }
    EXPECT_EQ(final.size(), static_cast<std::size_t>(2 * ProbeLevelCount));
    // A cleared probe, like the default one, leaves the lighting to the sky.
    clearProbeLevels(0, *s.envProbes[1]);
    EXPECT_FALSE(s.envProbes[1]->lit);
    createProbeTextures(defaultProbe);
    EXPECT_FALSE(defaultProbe.lit);
    for (uint32_t n : seen) {
        if (final.count(n) == 0) {
            EXPECT_FALSE(glIsTexture(n)) << "texture " << n << " is still alive";
        }
    }
}

}  // namespace
