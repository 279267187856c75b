#include "scenes/SceneEffects.h"

#include <new>

#include "app/Display.h"
#include "common/GlApi.h"
#include "gpu/BindingTable.h"
#include "gpu/ImageUnits.h"
#include "gpu/Programs.h"
#include "graph/Nodes.h"
#include "graph/PostPipeline.h"
#include "graph/RenderGraph.h"
#include "scenes/Camera.h"

// The mesh drawing and the environment probes arrive with the scene
// programs; until then the scene kinds draw their scene program through
// both graphs without probe lighting and without meshes.

namespace {

bool isNone(int32_t index) { return index < 0 || index == 65535; }

}  // namespace

void MeshEffect::render(float, float, bool) {}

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
    glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
    glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RenderGraph& post = *demoState().postGraph;
    post.begin();
    render(localTime, time, false);
    updatePostUniforms(localTime);
    glActiveTexture(GL_TEXTURE0 + 30);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    post.run(localTime);
}

void ShaderSceneEffect::render(float localTime, float, bool probePass) {
    RenderGraph& scene = *demoState().sceneGraph;
    scene.checkResize();
    glViewport(0, 0, renderWidth, renderHeight);
    glClearColor(0.2f, 0.4f, 0.6f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (isNone(program)) return;
    useProgram(program);
    glUniform1f(0, localTime);
    glUniform1i(1013, frameCounter);
    glActiveTexture(GL_TEXTURE0);
    uploadParameters(program);
    bindSharedImage();
    bindSharedIntImage();
    scene.nodes[scenePassIndex]->setProgram(program);
    glClearColor(1.0f, 1.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.begin();
    glUniform2f(1000, 1.0f / static_cast<float>(renderWidth), 1.0f / static_cast<float>(renderHeight));
    glUniform1f(1001, probePass ? 1.0f : 0.0f);
    glUniform1f(1023, 0.0f);
    glClearColor(0.6f, 0.4f, 0.2f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawPassRectangle();
    glUniform1f(1023, 1.0f);
    glUniform1f(1001, 1.0f);
    scene.run(localTime);
}

void TwoMeshSceneEffect::render(float localTime, float time, bool probePass) {
    ShaderSceneEffect::render(localTime, time, probePass);
}
void FourMeshSceneEffect::render(float localTime, float time, bool probePass) {
    ShaderSceneEffect::render(localTime, time, probePass);
}

Effect* createMeshEffect() { return new (std::nothrow) MeshEffect(); }
Effect* createShaderSceneEffect() { return new (std::nothrow) ShaderSceneEffect(); }
Effect* createTwoMeshSceneEffect() { return new (std::nothrow) TwoMeshSceneEffect(); }
Effect* createFourMeshSceneEffect() { return new (std::nothrow) FourMeshSceneEffect(); }
