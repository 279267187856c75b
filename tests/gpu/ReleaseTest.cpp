// The end of the tools and of the demo: what the loading made on the CPU
// side is freed (the sanitizer build's leak check sees anything left) and
// the state is one from which loading can start again.
#include <gtest/gtest.h>

#include <filesystem>

#include "GlTestContext.h"
#include "app/DemoMain.h"
#include "assets/ObjMesh.h"
#include "common/Display.h"
#include "gpu/EnvProbes.h"
#include "gpu/ImageUnits.h"
#include "gpu/Programs.h"
#include "graph/PostPipeline.h"
#include "scenes/SceneEffects.h"
#include "timeline/Effect.h"
#include "timeline/ProjectReader.h"
#include "timeline/Timeline.h"

TEST(ReleaseLoadedContent, EmptiesTheDemoStateAndLoadingCanStartAgain) {
    REQUIRE_GL();
    renderWidth = 160;
    renderHeight = 90;
    displayHeight = 90;
    gltest::ensurePrograms();
    createProbes();
    {
        // The meshes are read where the programs find them, in the run folder.
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(QUORVANE_RUN_DIR_PATH);
        loadMeshes(demoState().meshes);
        std::filesystem::current_path(here);
    }
    clearTimeline();  // the reader expects an empty timeline (earlier tests of this process may have left one)
    registerEffectKinds(sceneEffectKinds);
    parseProjectData();
    createSharedImages();
    buildRenderGraphs();
    DemoState& s = demoState();
    ASSERT_GT(s.effects.count(), 0);
    ASSERT_NE(s.postGraph, nullptr);

    releaseLoadedContent();
    EXPECT_EQ(s.effects.count(), 0);
    EXPECT_EQ(s.clips.count(), 0);
    EXPECT_EQ(s.params.count(), 0);
    EXPECT_EQ(s.envProbes.count(), 0);
    EXPECT_EQ(s.meshes.count(), 0);
    EXPECT_EQ(s.textures.count(), 0);
    EXPECT_EQ(s.programUniforms.count(), 0);
    EXPECT_EQ(s.postGraph, nullptr);
    EXPECT_EQ(s.sceneGraph, nullptr);
    EXPECT_EQ(particleNode, nullptr);
    EXPECT_EQ(s.sharedImage, 0u);
    EXPECT_EQ(programHandles[0], 0u);

    // Loading again builds everything anew.
    buildPrograms();
    createSharedImages();
    buildRenderGraphs();
    EXPECT_EQ(s.programUniforms.count(), ProgramTableSize);
    EXPECT_NE(programHandles[ProgramTableSize - 1], 0u);
    EXPECT_NE(s.sharedImage, 0u);
    ASSERT_NE(s.postGraph, nullptr);
    EXPECT_NE(particleNode, nullptr);
    releaseRenderGraphs();
}
