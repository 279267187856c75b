#include "scenes/SceneEffects.h"

#include <new>

#include "assets/ImageTexture.h"
#include "assets/ObjMesh.h"
#include "common/Display.h"
#include "common/GlApi.h"
#include "gpu/BindingTable.h"
#include "gpu/EnvProbes.h"
#include "gpu/ImageUnits.h"
#include "gpu/Programs.h"
#include "graph/Nodes.h"
#include "graph/PostPipeline.h"
#include "graph/Projection.h"
#include "graph/RenderGraph.h"
#include "scenes/Camera.h"

namespace {

// Mesh passes and the scene's depth share the camera's range.
constexpr double MeshNear = 0.10000000149011612;
constexpr double MeshFar = 10000.0;
// Texture unit of the post chain's overlay array and of the mesh emission.
constexpr GLenum OverlayUnit = GL_TEXTURE0 + 30;
constexpr GLenum EmissionUnit = GL_TEXTURE0 + 31;
// The emission layers the two-mesh scenes bind on unit 31.
constexpr int32_t EmissionTexture = 4;
constexpr int32_t ClearColourFloat = 248;

bool isNone(int32_t index) { return index < 0 || index == 65535; }

// Binds textures entry index as an array texture on the active unit; an
// index the demo does not have leaves the unit as it is.
void bindArrayTexture(int32_t index) {
    const DemoState& s = demoState();
    if (index < 0 || index >= s.textures.count() || s.textures[index] == nullptr) return;
    glBindTexture(GL_TEXTURE_2D_ARRAY, s.textures[index]->texture);
}

const Mesh* meshAt(int32_t index) {
    const DemoState& s = demoState();
    if (isNone(index) || index >= s.meshes.count()) return nullptr;
    return s.meshes[index];
}

// The camera's perspective at the aspect of the surface drawn into (square
// during probe capture), to uniform 4.
void uploadMeshProjection() {
    float m[16];
    const double aspect = static_cast<double>(renderWidth) / static_cast<double>(renderHeight);
    perspectiveMatrix(m, static_cast<double>(demoState().params[camera::FovFloat]), aspect, MeshNear, MeshFar);
    glUniformMatrix4fv(4, 1, GL_FALSE, m);
}

// The shading pass's per-frame facts: whether the bound probe holds light
// (EnvProbe::lit) and whether pass 0 drew the extras (extras).
constexpr int32_t ProbeHoldsLightLocation = 964;
constexpr int32_t ExtrasTracedLocation = 965;

// What the scene program's current build receives before its first pass.
void sendTraceUniforms(int32_t program, float localTime, const EnvProbe* probe, float probeCapture, bool extras) {
    if (hasUniform(program, 0)) glUniform1f(0, localTime);
    if (hasUniform(program, ProbeHoldsLightLocation))
        glUniform1f(ProbeHoldsLightLocation, probe != nullptr && probe->lit ? 1.0f : 0.0f);
    if (hasUniform(program, ExtrasTracedLocation)) glUniform1f(ExtrasTracedLocation, extras ? 1.0f : 0.0f);
    if (hasUniform(program, 1013)) glUniform1i(1013, frameCounter);
    uploadParameters(program);
    if (probe != nullptr && hasUniform(program, 52)) glUniform3fv(52, 1, probe->position);
    if (hasUniform(program, 1000))
        glUniform2f(1000, 1.0f / static_cast<float>(renderWidth), 1.0f / static_cast<float>(renderHeight));
    if (hasUniform(program, 1001)) glUniform1f(1001, probeCapture);
}

}  // namespace

void MeshEffect::render(float, float, bool) {
    const float* clear = &demoState().params[ClearColourFloat];
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClearDepth(10000.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const int32_t programIndex = lookupBinding(clip, BindMeshProgram, 0);
    if (isNone(programIndex)) return;
    useProgram(programIndex);
    uploadParameters(programIndex);
    const Mesh* mesh = meshAt(lookupBinding(clip, BindMesh, 0));
    if (mesh == nullptr) return;
    uploadMeshProjection();
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    drawMesh(mesh);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
}

void ShaderSceneEffect::init() {
    program = lookupBinding(clip, BindSceneProgram, 0);
    buildRenderGraphs();
}

void ShaderSceneEffect::activate() {
    particleNode->simulationProgram = lookupBinding(clip, BindParticleProgram, 0);
    particleNode->seeded = false;
}

void ShaderSceneEffect::frame(float localTime, float time) {
    updateCamera();
    // The window, or the capture tool's stand-in for it.
    bindScreen();
    glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RenderGraph& post = *demoState().postGraph;
    post.begin();
    render(localTime, time, false);
    updatePostUniforms(localTime);
    glActiveTexture(OverlayUnit);
    bindArrayTexture(lookupBinding(clip, BindTexture, 0));
    post.run(localTime);
}

bool ShaderSceneEffect::traceScene(float localTime, bool probePass) {
    RenderGraph& scene = *demoState().sceneGraph;
    // A probe capture draws faces far smaller than the picture, and the post
    // chain is not drawn meanwhile: it follows the face size too (with the
    // scene graph, which it keeps at its own size), so that its picture-size
    // targets do not hold their memory through the probes' loading. The
    // next frame's post.begin() brings both back.
    if (probePass)
        demoState().postGraph->checkResize();
    else
        scene.checkResize();
    glViewport(0, 0, renderWidth, renderHeight);
    // With a program, the scene graph's last pass covers the bound
    // framebuffer; without one, the meshes are drawn straight into it.
    if (isNone(program)) {
        // The meshes are drawn straight into the bound framebuffer: its
        // depth is cleared too, or they would be tested against whatever
        // an earlier frame left there.
        glClearColor(0.2f, 0.4f, 0.6f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return false;
    }

    usePass(program, 0.0f);
    glActiveTexture(GL_TEXTURE0);
    const EnvProbe* probe = getProbe(lookupBinding(clip, BindProbe, 0));
    bindProbe(probe != nullptr ? *probe : defaultProbe);
    bindSharedImage();
    bindSharedIntImage();
    scene.nodes[scenePassIndex]->setProgram(program);

    scene.begin();
    sendTraceUniforms(program, localTime, probe, probePass ? 1.0f : 0.0f, !probePass);
    glClearColor(0.6f, 0.4f, 0.2f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Every pixel's depth is written, the sky's on the far plane: the
    // meshes are tested against it, and the shading pass draws only where
    // it is nearer.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    drawPassRectangle();
    // The program keeps these: pass 1 sees 1001 = 1 in every frame. A
    // program built per pass gives its pass 1 build the same values.
    usePass(program, 1.0f);
    if (passOneHandles[program] != 0)
        sendTraceUniforms(program, localTime, probe, 1.0f, !probePass);
    else if (hasUniform(program, 1001))
        glUniform1f(1001, 1.0f);
    return true;
}

void ShaderSceneEffect::render(float localTime, float, bool probePass) {
    if (!traceScene(localTime, probePass)) return;
    glDisable(GL_DEPTH_TEST);
    demoState().sceneGraph->run(localTime);
}

void ShaderSceneEffect::meshPass(int32_t k) {
    const int32_t programIndex = lookupBinding(clip, BindMeshProgram, k);
    const Mesh* mesh = meshAt(lookupBinding(clip, BindMesh, k));
    if (isNone(programIndex) || mesh == nullptr) return;
    useProgram(programIndex);
    uploadParameters(programIndex);
    uploadMeshProjection();
    for (int32_t u = 0; u < 4; ++u) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u));
        bindArrayTexture(lookupBinding(clip, BindTexture, 4 * k + 1 + u));
    }
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDepthFunc(GL_LESS);
    drawMesh(mesh);
}

void ShaderSceneEffect::renderWithMeshes(float localTime, bool probePass, int32_t meshCount, bool emission) {
    // The traced scene writes its depth unconditionally, so the meshes are
    // depth-tested against it.
    glClearDepth(10000.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    const bool traced = traceScene(localTime, probePass);
    if (meshCount > 0) {
        if (emission) {
            glActiveTexture(EmissionUnit);
            bindArrayTexture(EmissionTexture);
        }
        for (int32_t k = 0; k < meshCount; ++k) meshPass(k);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
    }
    // Without a scene program the source target was never begun: the meshes
    // went straight into the bound framebuffer and there is nothing to shade.
    if (traced) demoState().sceneGraph->run(localTime);
}

void TwoMeshSceneEffect::render(float localTime, float, bool probePass) {
    // Probe captures see the traced scene only.
    renderWithMeshes(localTime, probePass, probePass ? 0 : 2, true);
}

void FourMeshSceneEffect::render(float localTime, float, bool probePass) {
    renderWithMeshes(localTime, probePass, 4, false);
}

Effect* createMeshEffect() { return new (std::nothrow) MeshEffect(); }
Effect* createShaderSceneEffect() { return new (std::nothrow) ShaderSceneEffect(); }
Effect* createTwoMeshSceneEffect() { return new (std::nothrow) TwoMeshSceneEffect(); }
Effect* createFourMeshSceneEffect() { return new (std::nothrow) FourMeshSceneEffect(); }

namespace {
const EffectFactory sceneFactories[] = {&createMeshEffect, &createTwoMeshSceneEffect, &createFourMeshSceneEffect,
                                        &createShaderSceneEffect};
static_assert(sizeof sceneFactories / sizeof sceneFactories[0] == FactoryShaderScene);
}  // namespace

const EffectKinds sceneEffectKinds = {sceneFactories, FactoryShaderScene};
