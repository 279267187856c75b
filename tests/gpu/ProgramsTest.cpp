// The program table, uniform reflection and the parameter upload.
#include <gtest/gtest.h>

#include <set>

#include "GlTestContext.h"
#include "content/ParamCatalogue.h"
#include "gpu/BindingTable.h"
#include "gpu/ProgramReload.h"
#include "gpu/Programs.h"
#include "timeline/Timeline.h"

namespace {

class ProgramsTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL();
        gltest::ensurePrograms();
        gltest::resetParameters();
        gltest::takeGlErrors();
    }
};

GLint currentProgram() {
    GLint p = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &p);
    return p;
}

}  // namespace

TEST_F(ProgramsTest, AllProgramsCompileLinkAndReflect) {
    ASSERT_EQ(programCount, 45);
    EXPECT_EQ(gltest::ensurePrograms(), 45);  // progress steps of the build
    std::set<uint32_t> names;
    for (int32_t i = 0; i < programCount; ++i) {
        GLint linked = GL_FALSE;
        glGetProgramiv(programHandles[i], GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE) << "program " << i;
        names.insert(programHandles[i]);
        // Linked programs keep no shader objects.
        for (const uint32_t build : {programHandles[i], passOneHandles[i]}) {
            if (build == 0) continue;
            GLint attached = -1;
            glGetProgramiv(build, GL_ATTACHED_SHADERS, &attached);
            EXPECT_EQ(attached, 0) << "program " << i;
        }
        ASSERT_NE(demoState().programUniforms[i], nullptr);
    }
    EXPECT_EQ(names.size(), 45u);
    EXPECT_EQ(demoState().programUniforms.count(), 45);
}

TEST_F(ProgramsTest, TracedScenesTheFeedbackMixTheCompositeTheGhostsTheStreakAndTheEdgeBlurHaveASecondBuildThatUsePassChooses) {
    for (int32_t p = 0; p < programCount; ++p) {
        const bool scene = p >= 38 && p <= 40;
        const bool mix = p == 29;
        const bool composite = p == 15;
        const bool ghosts = p == 18;
        const bool streak = p == 14;
        const bool edgeBlur = p == 6;
        const bool twoBuilds = scene || mix || composite || ghosts || streak || edgeBlur;
        EXPECT_EQ(passOneHandles[p] != 0, twoBuilds) << "program " << p;
        if (!twoBuilds) continue;
        GLint linked = GL_FALSE;
        glGetProgramiv(passOneHandles[p], GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE) << "program " << p;
        EXPECT_NE(passOneHandles[p], programHandles[p]);
        // Each build has only its own part: the G-buffer's samplers belong
        // to the shading pass alone, the history to the feedback's mix, the
        // overlay to the composite with its rarer parts, the flare's rows to
        // the ghosts that read them, the shares to the streak's sum of them;
        // the edge blur's strength to the blur, not to the build of its
        // chain's level.
        const int32_t own = scene ? 940 : mix ? 971 : ghosts ? 944 : streak ? 942 : edgeBlur ? 3 : 970;
        const int32_t ownBuild = edgeBlur ? 0 : 1;
        EXPECT_EQ(hasUniformIn(p, 0, own), ownBuild == 0) << "program " << p;
        EXPECT_EQ(hasUniformIn(p, 1, own), ownBuild == 1) << "program " << p;
        // Neither needs the pass selector: each is built for one pass.
        EXPECT_FALSE(hasUniformIn(p, 0, 1023));
        EXPECT_FALSE(hasUniformIn(p, 1, 1023));

        usePass(p, 1.0f);
        EXPECT_EQ(currentProgram(), static_cast<GLint>(passOneHandles[p]));
        EXPECT_EQ(currentBuild(p), 1);
        EXPECT_EQ(hasUniform(p, own), ownBuild == 1);
        useProgram(22);
        useProgram(p);  // the pass chosen last stays
        EXPECT_EQ(currentProgram(), static_cast<GLint>(passOneHandles[p]));
        usePass(p, 0.0f);
        EXPECT_EQ(currentProgram(), static_cast<GLint>(programHandles[p]));
        EXPECT_EQ(hasUniform(p, own), ownBuild == 0);
    }
    EXPECT_TRUE(gltest::takeGlErrors().empty());
    glUseProgram(0);
}

TEST_F(ProgramsTest, RebuildingATwoPassProgramReplacesBothBuildsOrNeither) {
    const ProgramRecord& record = programTable[39];
    const char* texts[ShaderStageCount] = {};
    for (int32_t s = 0; s < ShaderStageCount; ++s)
        if ((record.stageMask & StageBit[s]) != 0) texts[s] = stageSources[s][record.sourceIndex[s]];
    const std::string original = texts[StageFragment];
    const uint32_t first = programHandles[39], second = passOneHandles[39];
    ASSERT_NE(second, 0u);

    ProgramBuildLog log;
    const std::string broken = original + "\nthis is not glsl;\n";
    texts[StageFragment] = broken.c_str();
    {
        const gltest::ExpectedGlErrors expected;
        EXPECT_FALSE(rebuildProgram(39, texts, &log));
    }
    EXPECT_FALSE(log.stage[StageFragment].empty());
    EXPECT_FALSE(gltest::takeGlErrors().empty()) << "the driver reports the compile error";
    EXPECT_EQ(programHandles[39], first);
    EXPECT_EQ(passOneHandles[39], second);

    // A text that no longer mentions the pass is built once.
    const std::string plain = "layout(location = 0) out vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
    texts[StageFragment] = plain.c_str();
    usePass(39, 1.0f);
    ASSERT_TRUE(rebuildProgram(39, texts, &log));
    EXPECT_EQ(passOneHandles[39], 0u);
    EXPECT_EQ(currentBuild(39), 0);

    texts[StageFragment] = original.c_str();
    ASSERT_TRUE(rebuildProgram(39, texts, &log));
    EXPECT_NE(passOneHandles[39], 0u);
    EXPECT_NE(passOneHandles[39], programHandles[39]);
    EXPECT_TRUE(hasUniformIn(39, 1, 940));
    EXPECT_FALSE(hasUniformIn(39, 0, 940));
    EXPECT_TRUE(gltest::takeGlErrors().empty());
    glUseProgram(0);
}

TEST_F(ProgramsTest, ReflectionFacts) {
    // Location 0 of the composite (film-grain time) is found.
    EXPECT_TRUE(hasUniform(15, 0));
    // An array is reported once, under its element 0 (the colour curves,
    // in the composite's second build).
    EXPECT_TRUE(hasUniformIn(15, 1, 900));
    EXPECT_FALSE(hasUniformIn(15, 1, 901));
    EXPECT_TRUE(hasUniformIn(15, 1, 910));
    EXPECT_FALSE(hasUniformIn(15, 1, 917));
    // Every recorded location is unique within a program.
    for (int32_t p = 0; p < programCount; ++p) {
        const GrowArray<int32_t>& list = *demoState().programUniforms[p];
        std::set<int32_t> seen(list.begin(), list.end());
        EXPECT_EQ(seen.size(), static_cast<size_t>(list.count())) << "program " << p;
    }
    // Samplers and images sit outside the locations the host writes by
    // number, so a time or resolution write never lands on a sampler.
    EXPECT_FALSE(hasUniform(22, 0));
    for (int32_t p = 0; p < programCount; ++p) {
        GLint count = 0;
        glGetProgramiv(programHandles[p], GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i) {
            char name[256];
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(programHandles[p], static_cast<GLuint>(i), 256, &length, &size, &type, name);
            const bool opaque = (type >= GL_SAMPLER_1D && type <= GL_SAMPLER_2D_SHADOW) ||
                                type == GL_SAMPLER_2D_ARRAY || type == GL_SAMPLER_CUBE || type == GL_IMAGE_2D ||
                                type == GL_INT_IMAGE_2D;
            if (!opaque) continue;
            const GLint location = glGetUniformLocation(programHandles[p], name);
            EXPECT_TRUE(location >= 940 && location < 990) << "program " << p << " " << name << " at " << location;
        }
    }
}

TEST_F(ProgramsTest, SetUniformIfPresentOnlyTouchesProgramsThatHaveTheLocation) {
    glUseProgram(programHandles[22]);
    setUniformIfPresent(15, 12345, 1.0f);
    EXPECT_EQ(currentProgram(), static_cast<GLint>(programHandles[22]));
    setUniformIfPresent(15, 0, 7.5f);
    EXPECT_EQ(currentProgram(), static_cast<GLint>(programHandles[15]));
    float value = 0.0f;
    gltest::getUniform(programHandles[15], 0, &value);
    EXPECT_FLOAT_EQ(value, 7.5f);
    glUseProgram(0);
}

TEST_F(ProgramsTest, BindingTableAgreesWithTheCatalogue) {
    int32_t counts[5] = {};
    for (int32_t p = 0; p < 45; ++p) {
        EXPECT_EQ(bindingStart[p], p == 0 ? 0 : bindingStart[p - 1] + bindingCount[p - 1]);
        std::set<int32_t> locations;
        for (int32_t i = bindingStart[p]; i < bindingStart[p] + bindingCount[p]; ++i) {
            const UniformBinding& b = uniformBindings[i];
            ++counts[b.componentCount];
            EXPECT_TRUE(locations.insert(b.location).second) << "program " << p << " location " << b.location;
            EXPECT_NE(b.location, 0);
            EXPECT_NE(b.location, 1000);
            EXPECT_LE(b.offset + b.componentCount, ParamFloatCount);
        }
    }
    // The table holds only locations its programs declare: the mesh programs
    // take the field of view through their projection matrix (no location
    // 10), the spheres scene reads no glow-mesh frame, and the streak no
    // mirror weight (the composite adds the mirrored copy).
    EXPECT_EQ(counts[1], 320);
    EXPECT_EQ(counts[2], 3);
    EXPECT_EQ(counts[3], 140);
    EXPECT_EQ(counts[4], 33);
    EXPECT_EQ(bindingStart[44] + bindingCount[44], 496);
    EXPECT_EQ(bindingCount[39], 83);
}

TEST_F(ProgramsTest, UploadWritesParameterValuesAndKeepsTheProgram) {
    float* params = demoState().params.data();
    // The general-purpose vec4 (parameter 18), the camera's forward and the
    // grading's lift.
    int32_t offset18 = -1, offset9 = -1, offsetLift = -1;
    for (int32_t i = bindingStart[15]; i < bindingStart[15] + bindingCount[15]; ++i) {
        if (uniformBindings[i].location == 999) offset18 = uniformBindings[i].offset;
        if (uniformBindings[i].location == 2) offset9 = uniformBindings[i].offset;
        if (uniformBindings[i].location == 930) offsetLift = uniformBindings[i].offset;
    }
    ASSERT_GE(offset18, 0);
    EXPECT_EQ(offset9, 68);
    ASSERT_GE(offsetLift, 0);
    for (int j = 0; j < 4; ++j) params[offset18 + j] = 0.25f * static_cast<float>(j + 1);
    params[offsetLift] = 0.5f;
    params[offsetLift + 2] = -2.0f;
    // The composite's second build.
    usePass(15, 1.0f);
    uploadParameters(15);
    EXPECT_EQ(currentProgram(), static_cast<GLint>(passOneHandles[15]));
    float v[4] = {};
    gltest::getUniform(passOneHandles[15], 930, v);
    EXPECT_FLOAT_EQ(v[0], 0.5f);
    EXPECT_FLOAT_EQ(v[2], -2.0f);
    usePass(15, 0.0f);
    // cx is eliminated in the composite unless read; check it where it is read.
    useProgram(39);
    uploadParameters(39);
    if (hasUniform(39, 999)) {
        gltest::getUniform(programHandles[39], 999, v);
        EXPECT_FLOAT_EQ(v[0], 0.25f);
        EXPECT_FLOAT_EQ(v[3], 1.0f);
    }
    // Programs without records upload nothing and need only a valid index.
    useProgram(22);
    uploadParameters(22);
    glUseProgram(0);
    EXPECT_TRUE(gltest::takeGlErrors().empty());
}
