// One frame of every drawing effect kind, probe passes, and what the scene
// kinds leave in their targets.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "SceneFixture.h"
#include "gpu/BindingTable.h"
#include "gpu/ProgramReload.h"
#include "gpu/Programs.h"
#include "graph/Nodes.h"
#include "scenes/Camera.h"

namespace {

using namespace scenetest;

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL();
        resetWorld();
        screen = new RenderTarget(160, 90, 1, true, "test screen");
        screenFramebuffer = screen->binding.framebuffer;
        gltest::takeGlErrors();
    }
    void TearDown() override {
        screenFramebuffer = 0;
        delete screen;
        releaseEffects();
    }

    // Runs the timeline at beat, as the main loop does, with the test's
    // screen standing in for the window (a surfaceless context has none).
    static void frameAt(float beat) {
        glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
        currentBeat = beat;
        animationTime = beat;
        updateFrame();
        frameCounter += 1;
        copyParamsToPrevious();
    }
    // Colour 0 of sceneGraph's source target at its centre: alpha is the
    // distance that pass 0 or a mesh wrote there.
    static std::vector<float> sceneSourceCentre() {
        const RenderTarget* t = demoState().sceneGraph->nodes[0]->target;
        const std::vector<float> p = gltest::readTexture(t->colourTextures[0], t->width, t->height);
        const std::size_t i = (static_cast<std::size_t>(t->height / 2) * static_cast<std::size_t>(t->width) +
                               static_cast<std::size_t>(t->width / 2)) * 4u;
        return {p[i], p[i + 1], p[i + 2], p[i + 3]};
    }

    // The stage texts of program's row of the table.
    static void tableTexts(int32_t program, const char* texts[ShaderStageCount]) {
        const ProgramRecord& record = programTable[program];
        for (int32_t k = 0; k < ShaderStageCount; ++k)
            texts[k] = (record.stageMask & StageBit[k]) != 0 ? stageSources[k][record.sourceIndex[k]] : nullptr;
    }
    // text with the function whose definition begins with head returning 0
    // at once; empty when text has no such function.
    static std::string returningZero(const std::string& text, const std::string& head) {
        const std::size_t at = text.find(head);
        if (at == std::string::npos) return {};
        std::string changed = text;
        changed.insert(at + head.size(), " return 0.0;");
        return changed;
    }
    // What render gives for every case with program as it is and again
    // with its fragment text replaced by variant; the program is built as
    // it was afterwards.
    template <typename Case, std::size_t N, typename Render>
    static void asIsAndVariant(int32_t program, const std::string& variant, const Case (&cases)[N], Render render,
                               std::vector<std::vector<float>>& asIs, std::vector<std::vector<float>>& changed) {
        const char* texts[ShaderStageCount];
        tableTexts(program, texts);
        const std::string original = texts[StageFragment];
        for (const Case& c : cases) asIs.push_back(render(c));
        ProgramBuildLog log;
        texts[StageFragment] = variant.c_str();
        ASSERT_TRUE(rebuildProgram(program, texts, &log));
        for (const Case& c : cases) changed.push_back(render(c));
        texts[StageFragment] = original.c_str();
        ASSERT_TRUE(rebuildProgram(program, texts, &log));
    }
    // Renders effect e at beat 1 seen from position along forward; adjust,
    // if given, sets more parameters first.
    void renderFrom(Effect* e, const float position[3], const float forward[3],
                    const std::function<void()>& adjust = {}) {
        DemoState& s = demoState();
        evaluateParameters(1.0f);
        for (int j = 0; j < 3; ++j) {
            s.params[camera::PositionFloat + j] = position[j];
            s.params[camera::ForwardFloat + j] = forward[j];
        }
        if (adjust) adjust();
        screen->beginDrawing();
        e->render(1.0f, 1.0f, false);
        screen->endDrawing();
        glDisable(GL_DEPTH_TEST);
    }

    RenderTarget* screen = nullptr;
};

const char* const ShadowSkipHead = "float sceneShadowSkip(vec3 p, vec3 l, float k) {";

// A view of the ground's scene and the sun's height over it.
struct GroundView {
    const char* name;
    float position[3], forward[3];
    float sunElevation;
};

Effect* makeKind(int32_t kind) {
    switch (kind) {
    case 0: return createShaderSceneEffect();
    case 1: return createTwoMeshSceneEffect();
    case 2: return createFourMeshSceneEffect();
    default: return createMeshEffect();
    }
}

TEST_F(SceneTest, EveryKindDrawsAFrameAndAProbePassWithoutGlErrors) {
    struct Case {
        int32_t kind, sceneProgram, meshSlots;
    };
    const Case cases[] = {{0, 38, 0}, {1, 39, 2}, {2, 40, 4}, {3, -1, 1}, {1, 65535, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " program " << c.sceneProgram);
        resetWorld();
        Effect* e = addEffect(makeKind(c.kind), 0.0f, 100.0f,
                              {{BindSceneProgram, c.sceneProgram}, {BindProbe, 0}, {BindTexture, 2}});
        for (int32_t k = 0; k < c.meshSlots; ++k) {
            e->addBinding(BindMesh, k);
            e->addBinding(BindMeshProgram, 32 + k);
        }
        addMeshTextures(e, c.meshSlots);
        frameAt(1.0f);
        frameAt(1.25f);
        EXPECT_TRUE(gltest::takeGlErrors().empty());

        const std::vector<float> picture = gltest::readTexture(screen->colourTextures[0], 160, 90);
        int bad = 0, yellow = 0;
        for (std::size_t i = 0; i < picture.size(); i += 4) {
            for (int j = 0; j < 4; ++j) bad += std::isfinite(picture[i + j]) ? 0 : 1;
            yellow += picture[i] > 0.99f && picture[i + 1] > 0.99f && picture[i + 2] < 0.01f ? 1 : 0;
        }
        EXPECT_EQ(bad, 0);
        EXPECT_EQ(yellow, 0);

        // The same effect as a probe capture renders it: a square face.
        RenderTarget face(64, 64, 1, false, "test face");
        face.beginDrawing();
        renderWidth = renderHeight = 64;
        glViewport(0, 0, 64, 64);
        e->render(1.0f, 1.0f, true);
        renderWidth = 160;
        renderHeight = 90;
        face.endDrawing();
        glDisable(GL_DEPTH_TEST);
        EXPECT_TRUE(gltest::takeGlErrors().empty());
    }
}

TEST_F(SceneTest, TheShadingBuildReceivesWhatTheTracingBuildReceived) {
    // The scene program is built once per pass. The values the single build
    // kept from pass 0 to pass 1 (time, frame number, probe position,
    // resolution) and the capture flag that pass 1 always sees as 1 must
    // reach the second build as well.
    createProbes();
    Effect* e = addEffect(createShaderSceneEffect(), 0.0f, 100.0f, {{BindSceneProgram, 39}, {BindProbe, 0}});
    frameAt(2.0f);
    ASSERT_NE(passOneHandles[39], 0u);
    EXPECT_EQ(currentBuild(39), 1);
    const int32_t frame = frameCounter - 1;
    for (const uint32_t build : {programHandles[39], passOneHandles[39]}) {
        SCOPED_TRACE(testing::Message() << "build " << (build == programHandles[39] ? 0 : 1));
        float v[4] = {};
        gltest::getUniform(build, 1000, v);
        EXPECT_FLOAT_EQ(v[0], 1.0f / 160.0f);
        EXPECT_FLOAT_EQ(v[1], 1.0f / 90.0f);
        gltest::getUniform(build, 0, v);
        EXPECT_FLOAT_EQ(v[0], 2.0f);
        if (hasUniformIn(39, build == programHandles[39] ? 0 : 1, 1013)) {
            gltest::getUniform(build, 1013, v);
            EXPECT_EQ(v[0], static_cast<float>(frame));
        }
    }
    float v[4] = {};
    gltest::getUniform(programHandles[39], 1001, v);
    EXPECT_FLOAT_EQ(v[0], 0.0f);  // a normal frame, not a probe capture
    gltest::getUniform(passOneHandles[39], 1001, v);
    EXPECT_FLOAT_EQ(v[0], 1.0f);
    const EnvProbe* probe = getProbe(0);
    ASSERT_NE(probe, nullptr);
    gltest::getUniform(passOneHandles[39], 52, v);
    for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(v[j], probe->position[j]);
    (void)e;
    EXPECT_TRUE(gltest::takeGlErrors().empty());
    releaseProbes();
}

TEST_F(SceneTest, SceneWithoutProgramLeavesTheSourceCleared) {
    Effect* e = addEffect(createShaderSceneEffect(), 0.0f, 100.0f, {{BindSceneProgram, 65535}, {BindProbe, 65535}});
    RenderGraph& post = *demoState().postGraph;
    post.begin();
    e->render(0.0f, 0.0f, false);
    post.nodes[0]->target->endDrawing();
    const RenderTarget* source = post.nodes[0]->target;
    const std::vector<float> p = gltest::readTexture(source->colourTextures[0], source->width, source->height);
    EXPECT_NEAR(p[0], 0.2f, 1e-3f);
    EXPECT_NEAR(p[1], 0.4f, 1e-3f);
    EXPECT_NEAR(p[2], 0.6f, 1e-3f);
    EXPECT_NEAR(p[3], 0.0f, 1e-3f);
    EXPECT_TRUE(gltest::takeGlErrors().empty());
}

// A mesh scene without a scene program draws its meshes straight into the
// post chain's source: its depth starts cleared in every frame, whatever an
// earlier frame left there.
TEST_F(SceneTest, MeshSceneWithoutProgramClearsTheSourceDepth) {
    Effect* e = addEffect(makeKind(1), 0.0f, 100.0f, {{BindSceneProgram, 65535}, {BindProbe, 65535}});
    RenderGraph& post = *demoState().postGraph;
    post.begin();
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    e->render(0.0f, 0.0f, false);
    post.nodes[0]->target->endDrawing();
    const RenderTarget* source = post.nodes[0]->target;
    std::vector<float> depth(static_cast<std::size_t>(source->width) * static_cast<std::size_t>(source->height));
    glBindTexture(GL_TEXTURE_2D, source->depthTexture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_FLOAT_EQ(depth[0], 1.0f);
    EXPECT_TRUE(gltest::takeGlErrors().empty());
}

TEST_F(SceneTest, MeshSlotsDrawByKindAndSkipWhatIsMissing) {
    // The default camera looks down -z at the default mesh position, 8
    // units ahead: the cube's front face is about 7 units away. Behind it the
    // ground scene sees the sky.
    struct Case {
        const char* name;
        int32_t kind;
        bool probePass;
        int32_t firstMesh, secondMesh;
        bool cubeExpected;
    };
    const Case cases[] = {
        {"two-mesh frame", 1, false, 0, 1, true},
        {"two-mesh probe pass", 1, true, 0, 1, false},
        {"four-mesh probe pass", 2, true, 0, 1, true},
        {"first slot missing", 1, false, 65535, 1, true},
        {"mesh beyond the list", 1, false, 99, 65535, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetWorld();
        Effect* e = addEffect(makeKind(c.kind), 0.0f, 100.0f, {{BindSceneProgram, 38}, {BindProbe, 65535}});
        // Slot 0 draws with program 32, slot 1 with program 32 as well, so
        // both sit at the same place.
        e->addBinding(BindMesh, c.firstMesh);
        e->addBinding(BindMeshProgram, 32);
        e->addBinding(BindMesh, c.secondMesh);
        e->addBinding(BindMeshProgram, 32);
        e->addBinding(BindTexture, 65535);
        addMeshTextures(e, 2);
        evaluateParameters(1.0f);
        screen->beginDrawing();
        e->render(1.0f, 1.0f, c.probePass);
        screen->endDrawing();
        glDisable(GL_DEPTH_TEST);
        const std::vector<float> centre = sceneSourceCentre();
        if (c.cubeExpected)
            EXPECT_NEAR(centre[3], 7.0f, 0.25f);
        else
            EXPECT_GT(centre[3], 50.0f);
        EXPECT_TRUE(gltest::takeGlErrors().empty());
    }
}

// The shading pass runs where the trace met a surface or a mesh covers the
// sky; the sky's pixels take the trace's sky as it is. The picture is the
// one that shading every pixel gives, and a brightness other than 1 still
// scales the sky.
TEST_F(SceneTest, TheShadingPassesTheSkyOnAndShadesTheRest) {
    for (const int32_t kind : {0, 1}) {
        SCOPED_TRACE(kind == 0 ? "scene alone" : "scene with meshes");
        resetWorld();
        Effect* e = addEffect(makeKind(kind), 0.0f, 100.0f, {{BindSceneProgram, 38}, {BindProbe, 65535}});
        for (int32_t k = 0; k < 2 * kind; ++k) {
            e->addBinding(BindMesh, 0);
            e->addBinding(BindMeshProgram, 32);
        }
        e->addBinding(BindTexture, 65535);
        addMeshTextures(e, 2 * kind);
        const int32_t brightness = boundParameterOffset(38, 38, nullptr);
        ASSERT_GE(brightness, 0);
        auto shade = [&](bool skipSky, float scale) {
            shadingSkipsSky = skipSky;
            evaluateParameters(1.0f);
            demoState().params[brightness] = scale;
            screen->beginDrawing();
            e->render(1.0f, 1.0f, false);
            screen->endDrawing();
            glDisable(GL_DEPTH_TEST);
            shadingSkipsSky = true;
            const RenderTarget* t = demoState().sceneGraph->nodes[scenePassIndex]->target;
            return gltest::readTexture(t->colourTextures[0], t->width, t->height);
        };
        const std::vector<float> every = shade(false, 1.0f);
        const std::vector<float> skipped = shade(true, 1.0f);
        const RenderTarget* source = demoState().sceneGraph->nodes[0]->target;
        const std::vector<float> traced = gltest::readTexture(source->colourTextures[0], source->width, source->height);
        const std::vector<float> brighter = shade(true, 2.0f);
        ASSERT_EQ(every.size(), skipped.size());
        int sky = 0, surface = 0, differ = 0, skyNotPassedOn = 0, skyNotScaled = 0;
        for (std::size_t i = 0; i < every.size(); i += 4) {
            const bool isSky = every[i + 3] >= 9900.0f;
            (isSky ? sky : surface) += 1;
            for (std::size_t j = 0; j < 4; ++j) {
                const float tolerance = 1e-3f * std::max(1.0f, std::fabs(every[i + j]));
                differ += std::fabs(every[i + j] - skipped[i + j]) > tolerance ? 1 : 0;
                if (!isSky || j == 3) continue;
                skyNotPassedOn += std::fabs(skipped[i + j] - traced[i + j]) > 1e-3f ? 1 : 0;
                skyNotScaled += std::fabs(brighter[i + j] - 2.0f * traced[i + j]) > 2e-3f ? 1 : 0;
            }
        }
        EXPECT_GT(sky, 1000);
        EXPECT_GT(surface, 1000);  // the ground below the horizon (and the cube)
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(skyNotPassedOn, 0);
        EXPECT_EQ(skyNotScaled, 0);
        EXPECT_TRUE(gltest::takeGlErrors().empty());
        releaseEffects();
    }
}

// The ground and the space scenes begin each ray's march where their
// surfaces can first be met (the ground's flat plain, the spheres): what
// the trace finds is what a march from the camera finds, to the march's own
// tolerance, from above the pad, low over the lights' ring, beyond the
// plain and high up, and before the planets and beside the light.
TEST_F(SceneTest, TheMarchStartSkipsNothing) {
    struct Case {
        const char* name;
        float position[3], forward[3];
    };
    struct Scene {
        int32_t program;
        std::vector<Case> cases;
    };
    const Scene scenes[] = {
        {38,
         {{"above the pad, looking at the horizon", {0.0f, 6.0f, 30.0f}, {0.0f, -0.08f, -1.0f}},
          {"low over the lights' ring", {0.0f, 0.45f, 26.0f}, {0.0f, -0.1f, -1.0f}},
          {"beyond the plain, looking in", {0.0f, 12.0f, 150.0f}, {0.0f, -0.1f, -1.0f}},
          {"high up, looking down", {5.0f, 90.0f, 5.0f}, {0.1f, -1.0f, 0.05f}}}},
        {39,
         {{"before the planets", {0.0f, 2.0f, 4.0f}, {0.0f, 0.1f, -1.0f}},
          {"beside the light", {1.5f, 2.0f, -3.0f}, {-0.2f, 0.1f, -1.0f}}}},
    };
    DemoState& s = demoState();
    s.paramDefs[MarchStepsParam].defaults[0] = 256.0f;
    resetParamsToDefaults();
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(testing::Message() << "program " << scene.program);
        const char* texts[ShaderStageCount];
        tableTexts(scene.program, texts);
        const std::string original = texts[StageFragment];
        const std::string fromCamera = returningZero(original, "float sceneStart(vec3 ro, vec3 d) {");
        ASSERT_FALSE(fromCamera.empty());

        releaseEffects();
        Effect* e =
            addEffect(createShaderSceneEffect(), 0.0f, 100.0f, {{BindSceneProgram, scene.program}, {BindProbe, 65535}});
        auto distances = [&](const Case& c) {
            renderFrom(e, c.position, c.forward);
            const RenderTarget* t = s.sceneGraph->nodes[0]->target;
            std::vector<float> p = gltest::readTexture(t->colourTextures[0], t->width, t->height);
            std::vector<float> alpha;
            for (std::size_t i = 3; i < p.size(); i += 4) alpha.push_back(p[i]);
            return alpha;
        };
        ProgramBuildLog log;
        std::vector<std::vector<float>> started, marched;
        for (const Case& c : scene.cases) started.push_back(distances(c));
        texts[StageFragment] = fromCamera.c_str();
        ASSERT_TRUE(rebuildProgram(scene.program, texts, &log));
        for (const Case& c : scene.cases) marched.push_back(distances(c));
        texts[StageFragment] = original.c_str();
        ASSERT_TRUE(rebuildProgram(scene.program, texts, &log));
        for (std::size_t k = 0; k < scene.cases.size(); ++k) {
            SCOPED_TRACE(scene.cases[k].name);
            // The march from the camera stops within 0.001 of the distance
            // of a surface, which a ray grazing it reaches well before it
            // meets it (or without meeting it at all): along the edges of
            // things the two may differ by a few per cent, or in whether
            // there is a surface at all, and nowhere else.
            int surfaces = 0, skipped = 0, moved = 0;
            for (std::size_t i = 0; i < started[k].size(); ++i) {
                const float a = started[k][i], b = marched[k][i];
                const bool startedHit = a < 9900.0f, marchedHit = b < 9900.0f;
                surfaces += marchedHit ? 1 : 0;
                skipped += marchedHit && !startedHit ? 1 : 0;
                moved += marchedHit && startedHit && std::fabs(a - b) > 0.03f * std::max(b, 1.0f) ? 1 : 0;
            }
            const int edge = static_cast<int>(started[k].size()) / 100;
            EXPECT_GT(surfaces, 1000);
            EXPECT_LE(skipped, edge);
            EXPECT_LE(moved, edge);
        }
    }
    EXPECT_TRUE(gltest::takeGlErrors().empty());
}

// The ground lets a shadow ray that climbs over its plain skip ahead (to
// where it leaves the plain) only where nothing it skips would have dimmed
// it: the shaded picture is what a full march gives, with the sun high and
// low, from above the pad, low over the lights' ring and from beyond the
// plain.
TEST_F(SceneTest, TheShadowSkipChangesNothing) {
    const int32_t program = 38;
    const char* texts[ShaderStageCount];
    tableTexts(program, texts);
    const std::string original = texts[StageFragment];
    const std::string marchAll = returningZero(original, ShadowSkipHead);
    ASSERT_FALSE(marchAll.empty());
    const GroundView cases[] = {
        {"above the pad, sun high", {0.0f, 6.0f, 30.0f}, {0.0f, -0.3f, -1.0f}, 32.0f},
        {"low over the lights' ring, sun high", {0.0f, 0.6f, 27.0f}, {0.0f, -0.15f, -1.0f}, 32.0f},
        {"beyond the plain, sun high", {0.0f, 12.0f, 150.0f}, {0.0f, -0.1f, -1.0f}, 32.0f},
        {"above the pad, sun low", {0.0f, 6.0f, 30.0f}, {0.0f, -0.3f, -1.0f}, 6.0f},
    };
    DemoState& s = demoState();
    const int32_t elevation = s.paramDefs[25].offset;
    Effect* e = addEffect(createShaderSceneEffect(), 0.0f, 100.0f, {{BindSceneProgram, program}, {BindProbe, 65535}});
    auto shaded = [&](const GroundView& c) {
        renderFrom(e, c.position, c.forward, [&] { s.params[elevation] = c.sunElevation; });
        const RenderTarget* t = s.sceneGraph->nodes[scenePassIndex]->target;
        return gltest::readTexture(t->colourTextures[0], t->width, t->height);
    };
    std::vector<std::vector<float>> skipping, marching;
    ASSERT_NO_FATAL_FAILURE(asIsAndVariant(program, marchAll, cases, shaded, skipping, marching));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].name);
        int lit = 0, differ = 0;
        for (std::size_t i = 0; i < skipping[k].size(); i += 4) {
            if (marching[k][i + 3] >= 9900.0f) continue;  // sky
            ++lit;
            for (std::size_t j = 0; j < 3; ++j)
                differ += std::fabs(skipping[k][i + j] - marching[k][i + j]) >
                                  1e-3f * std::max(1.0f, std::fabs(marching[k][i + j]))
                              ? 1
                              : 0;
        }
        EXPECT_GT(lit, 1000);
        EXPECT_EQ(differ, 0);
    }
    EXPECT_TRUE(gltest::takeGlErrors().empty());
}

// The ground marches, shadows and occludes with a field without its hills
// while a step stays within the plain, and without its landing lights
// away from their ring: the G-buffer and the shaded picture are exactly
// those of the whole field everywhere, from above the pad with the hills
// ahead, low over the lights' ring, from beyond the plain looking in and
// with a low sun whose shadow rays reach the hills.
TEST_F(SceneTest, TheGroundsCheaperFieldsChangeNothing) {
    const int32_t program = 38;
    const char* texts[ShaderStageCount];
    tableTexts(program, texts);
    const std::string original = texts[StageFragment];
    const std::string head = "bool sceneFieldHolds(int field, vec3 p) {";
    const std::size_t at = original.find(head);
    ASSERT_NE(at, std::string::npos);
    std::string fullField = original;
    fullField.insert(at + head.size(), " return false;");
    const GroundView cases[] = {
        {"above the pad, the hills ahead", {0.0f, 6.0f, 30.0f}, {0.0f, -0.08f, -1.0f}, 32.0f},
        {"low over the lights' ring", {0.0f, 0.45f, 26.0f}, {0.0f, -0.1f, -1.0f}, 18.0f},
        {"beyond the plain, looking in", {0.0f, 12.0f, 150.0f}, {0.0f, -0.1f, -1.0f}, 32.0f},
        {"above the pad, sun low", {20.0f, 9.0f, 60.0f}, {-0.3f, -0.1f, -1.0f}, 6.0f},
    };
    DemoState& s = demoState();
    const int32_t elevation = s.paramDefs[25].offset;
    Effect* e = addEffect(createShaderSceneEffect(), 0.0f, 100.0f, {{BindSceneProgram, program}, {BindProbe, 65535}});
    // Every colour of the trace's G-buffer, then the shaded picture.
    auto frame = [&](const GroundView& c) {
        renderFrom(e, c.position, c.forward, [&] { s.params[elevation] = c.sunElevation; });
        std::vector<float> all;
        const RenderTarget* g = s.sceneGraph->nodes[0]->target;
        for (int32_t k = 0; k < 4; ++k) {
            const std::vector<float> p = gltest::readTexture(g->colourTextures[k], g->width, g->height);
            all.insert(all.end(), p.begin(), p.end());
        }
        const RenderTarget* t = s.sceneGraph->nodes[scenePassIndex]->target;
        const std::vector<float> p = gltest::readTexture(t->colourTextures[0], t->width, t->height);
        all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    std::vector<std::vector<float>> cheaper, full;
    ASSERT_NO_FATAL_FAILURE(asIsAndVariant(program, fullField, cases, frame, cheaper, full));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].name);
        ASSERT_EQ(cheaper[k].size(), full[k].size());
        int differ = 0;
        for (std::size_t i = 0; i < full[k].size(); ++i) differ += cheaper[k][i] == full[k][i] ? 0 : 1;
        EXPECT_EQ(differ, 0);
    }
    EXPECT_TRUE(gltest::takeGlErrors().empty());
}

// A shadow toward a light ends at the light: an occluder beyond it casts
// none. The ground's program, with its distance field swapped for a floor
// and a ball over a point on it (and no shadow skip, which knows the
// ground's plain, nor the plain's cheaper fields), and its main for one that
// writes the shadow term, from that point toward a light below the ball and
// one above.
TEST_F(SceneTest, ShadowsEndAtTheLight) {
    const int32_t program = 38;
    const char* texts[ShaderStageCount];
    tableTexts(program, texts);
    const std::string original = texts[StageFragment];
    std::string probe = returningZero(original, ShadowSkipHead);
    ASSERT_FALSE(probe.empty());
    for (const std::string& name : {std::string("float sceneDistance(vec3 p, out int material) {"),
                                    std::string("bool sceneFieldHolds(int field, vec3 p) {"),
                                    std::string("void main() {")}) {
        ASSERT_NE(probe.find(name), std::string::npos) << name;
        probe.insert(probe.find(name) + name.find('('), "Unused");
    }
    probe += R"(
float sceneDistance(vec3 p, out int material) {
    material = 0;
    return min(p.y, length(p - vec3(0.0, 3.0, 0.0)) - 0.5);
}
bool sceneFieldHolds(int field, vec3 p) { return false; }
layout(location = 1200) uniform vec3 lightAt;
void main() {
    vec3 p = vec3(0.0, 0.01, 0.0);
    outColour = vec4(softShadow(p, normalize(lightAt - p), 0.02, length(lightAt - p)));
}
)";
    ProgramBuildLog log;
    texts[StageFragment] = probe.c_str();
    ASSERT_TRUE(rebuildProgram(program, texts, &log)) << log.link << log.stage[StageFragment];
    struct Case {
        const char* name;
        float lightHeight;
        bool lit;
    };
    const Case cases[] = {{"light below the ball", 1.5f, true}, {"light above the ball", 6.0f, false}};
    RenderTarget target(4, 4, 1, false, "shadow term");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target.beginDrawing();
        usePass(program, 0.0f);
        glUniform3f(1200, 0.0f, c.lightHeight, 0.0f);
        drawUnitRectangle();
        glUseProgram(0);
        target.endDrawing();
        const float shadow = gltest::readTexture(target.colourTextures[0], 4, 4)[0];
        // The march's last step may look a little past the light, into the
        // ball's penumbra.
        if (c.lit)
            EXPECT_GT(shadow, 0.9f);
        else
            EXPECT_LT(shadow, 0.05f);
    }
    texts[StageFragment] = original.c_str();
    ASSERT_TRUE(rebuildProgram(program, texts, &log));
    EXPECT_TRUE(gltest::takeGlErrors().empty());
}

TEST_F(SceneTest, MeshEffectClearsToItsColourAndDrawsItsMesh) {
    Effect* e = addEffect(createMeshEffect(), 0.0f, 100.0f, {{BindMesh, 2}, {BindMeshProgram, 32}});
    DemoState& s = demoState();
    const float clear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (int j = 0; j < 4; ++j) s.paramDefs[131].defaults[j] = clear[j];
    // The mesh effect draws into whatever is bound, as the window is in the
    // demo.
    screen->beginDrawing();
    frameAt(2.0f);
    screen->endDrawing();
    EXPECT_TRUE(gltest::takeGlErrors().empty());
    const std::vector<float> p = gltest::readTexture(screen->colourTextures[0], 160, 90);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(p[j], clear[j], 1e-3f) << "corner, channel " << j;
    const std::size_t centre = (45u * 160u + 80u) * 4u;
    EXPECT_GT(std::fabs(p[centre] - clear[0]) + std::fabs(p[centre + 2] - clear[2]), 0.05f);
    (void)e;
}

}  // namespace
