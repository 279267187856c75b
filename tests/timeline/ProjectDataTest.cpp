// Facts about the project data linked into the demo.
#include <gtest/gtest.h>

#include "content/ProjectData.h"
#include "timeline/Effect.h"
#include "timeline/ProjectReader.h"
#include "scenes/SceneEffects.h"

namespace {

TEST(ProjectDataTest, LinkedInDataHasTheFixedShape) {
    clearTimeline();
    registerEffectKinds(sceneEffectKinds);
    parseProjectData();  // the effects' init needs a GL context; not here
    DemoState& s = demoState();
    EXPECT_EQ(s.effects.count(), 33);
    EXPECT_EQ(s.clips.count(), 315);  // the dance's flashes alone, not the calm shots after it
    EXPECT_EQ(s.paramDefs.count(), 276);
    EXPECT_EQ(s.params.count(), 471);
    EXPECT_EQ(s.paramDefs[0].componentCount, 1);
    EXPECT_FLOAT_EQ(s.params[0], -1.0f);

    int ends = 0, twoMesh = 0, fourMesh = 0, shaderOnly = 0, mesh = 0;
    const EndEffect* end = nullptr;
    for (Effect* effect : s.effects) {
        if (auto* e = dynamic_cast<EndEffect*>(effect)) {
            ++ends;
            end = e;
        } else if (dynamic_cast<FourMeshSceneEffect*>(effect)) {
            ++fourMesh;
        } else if (dynamic_cast<TwoMeshSceneEffect*>(effect)) {
            ++twoMesh;
        } else if (dynamic_cast<ShaderSceneEffect*>(effect)) {
            ++shaderOnly;
        } else if (dynamic_cast<MeshEffect*>(effect)) {
            ++mesh;
        }
    }
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(twoMesh, 23);
    EXPECT_EQ(fourMesh, 2);
    EXPECT_EQ(shaderOnly, 7);
    EXPECT_EQ(mesh, 0);
    ASSERT_NE(end, nullptr);
    EXPECT_FLOAT_EQ(end->clip.startBeat, 794.0f);
    EXPECT_FLOAT_EQ(end->clip.endBeat, 818.0f);

    // Every beat before the end has exactly one active effect.
    for (float beat = 0.0f; beat < 794.0f; beat += 0.125f)
        ASSERT_NE(findActiveEffect(beat), nullptr) << "beat " << beat;
    EXPECT_EQ(findActiveEffect(800.0f), end);

    // Every environment probe is captured inside a scene effect.
    for (float beat : {185.5f, 388.75f, 104.5f, 291.948f, 207.0f}) {
        Effect* effect = findActiveEffect(beat);
        EXPECT_NE(effect, nullptr) << "probe beat " << beat;
        EXPECT_NE(dynamic_cast<ShaderSceneEffect*>(effect), nullptr) << "probe beat " << beat;
    }
    clearTimeline();
}

}  // namespace
