// A small world for the scene and probe tests: the parameters at their
// defaults with a cheap march, a 160 x 90 picture, five tiny array
// textures, a cube mesh at every mesh index, and helpers to make effects.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "GlTestContext.h"
#include "assets/ImageTexture.h"
#include "assets/ObjMesh.h"
#include "common/Display.h"
#include "gpu/EnvProbes.h"
#include "gpu/ImageUnits.h"
#include "graph/PostPipeline.h"
#include "graph/RenderGraph.h"
#include "scenes/SceneEffects.h"
#include "timeline/Effect.h"
#include "timeline/Timeline.h"

namespace scenetest {

inline constexpr int32_t MarchStepsParam = 113;
inline constexpr int32_t MeshClearColourFloat = 248;

// The cube of the OBJ tests, two units wide.
inline const char* const CubeObj =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "f 5/1 6/2 7/3 8/4\nf 2/1 1/2 4/3 3/4\nf 1/1 5/2 8/3 4/4\nf 6/1 2/2 3/3 7/4\nf 8/1 7/2 3/3 4/4\n"
    "f 1/1 2/2 6/3 5/4\n";

inline void loadSmallAssets() {
    DemoState& s = demoState();
    if (s.textures.count() == 0) {
        static ImageTexture records[5];
        const unsigned char texel[4 * 4 * 4 * 2] = {200, 60, 50, 255};
        for (int32_t i = 0; i < 5; ++i) {
            records[i].fileName = "test";
            records[i].layerCount = 2;
            glGenTextures(1, &records[i].texture);
            glBindTexture(GL_TEXTURE_2D_ARRAY, records[i].texture);
            glTexStorage3D(GL_TEXTURE_2D_ARRAY, 1, GL_RGBA8, 4, 4, 2);
            glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, 4, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, texel);
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            s.textures.push(&records[i]);
        }
        glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    }
    if (s.meshes.count() == 0) {
        std::vector<char> text(CubeObj, CubeObj + std::strlen(CubeObj) + 1);
        ObjMeshData data;
        parseObjText(text.data(), data);
        Mesh* cube = new Mesh();
        uploadObjMesh(cube, data);
        for (int32_t i = 0; i < MeshCount; ++i) s.meshes.push(cube);
    }
}

// Deletes the effects of the test world and empties its timeline.
inline void releaseEffects() {
    DemoState& s = demoState();
    for (Effect* e : s.effects) delete e;
    s.effects.clear();
    s.clips.clear();
    lastActiveEffect = nullptr;
}

// The test world with no effects; the march is kept short for speed.
inline void resetWorld() {
    gltest::ensurePrograms();
    gltest::resetParameters();
    DemoState& s = demoState();
    s.paramDefs[MarchStepsParam].defaults[0] = 24.0f;
    resetParamsToDefaults();
    renderWidth = 160;
    renderHeight = 90;
    displayWidth = 160;
    displayHeight = 90;
    frameCounter = 0;
    loadSmallAssets();
    createProbeTextures(defaultProbe);
    createSharedImages();
    buildRenderGraphs();
    releaseEffects();
}

// An effect over beats start to end with these bindings, registered in the
// timeline and initialised.
inline Effect* addEffect(Effect* e, float start, float end, std::initializer_list<std::pair<int32_t, int32_t>> bindings) {
    e->clip.startBeat = start;
    e->clip.endBeat = end;
    for (const auto& b : bindings) e->addBinding(b.first, b.second);
    e->init();
    demoState().effects.push(e);
    return e;
}

// Four texture bindings (key 8) per mesh slot, after the overlay binding.
inline void addMeshTextures(Effect* e, int32_t slots) {
    for (int32_t k = 0; k < slots; ++k)
        for (int32_t t : {0, 3, 1, 2}) e->addBinding(BindTexture, t);
}

}  // namespace scenetest
