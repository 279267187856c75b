// The binding table against the programs it feeds: every record names a
// uniform its program declares, and every program takes its upload without
// a GL error.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "GlTestContext.h"
#include "content/ParamCatalogue.h"
#include "gpu/BindingTable.h"
#include "gpu/Programs.h"
#include "timeline/Timeline.h"

namespace {

std::string withoutComments(const char* text) {
    static const std::regex comments(R"(//[^\n]*|/\*[\s\S]*?\*/)");
    return std::regex_replace(text, comments, " ");
}

// The explicit uniform locations a stage text declares; an array of n
// elements takes n locations from its first.
void addDeclaredLocations(const char* text, std::set<int32_t>& locations) {
    static const std::regex declaration(
        R"(layout\s*\(([^)]*)\)\s*uniform\s+\w+\s+\w+\s*(\[\s*(\d+)\s*\])?)");
    static const std::regex location(R"(\blocation\s*=\s*(\d+))");
    const std::string source = withoutComments(text);
    for (std::sregex_iterator it(source.begin(), source.end(), declaration), end; it != end; ++it) {
        const std::string qualifiers = (*it)[1].str();
        std::smatch at;
        if (!std::regex_search(qualifiers, at, location)) continue;
        const int32_t first = std::stoi(at[1].str());
        const int32_t elements = (*it)[3].matched ? std::stoi((*it)[3].str()) : 1;
        for (int32_t k = 0; k < elements; ++k) locations.insert(first + k);
    }
}

std::set<int32_t> declaredLocations(int32_t program) {
    std::set<int32_t> locations;
    const ProgramRecord& record = programTable[program];
    for (int32_t s = 0; s < ShaderStageCount; ++s)
        if ((record.stageMask & StageBit[s]) != 0) addDeclaredLocations(stageSources[s][record.sourceIndex[s]], locations);
    return locations;
}

// The parameter whose first float is at offset (records name whole parameters).
int32_t parameterAt(int32_t offset) {
    int32_t at = 0;
    for (int32_t p = 0; p < ParamCount; ++p) {
        if (at == offset) return p;
        at += paramCatalogue[p].componentCount;
    }
    return -1;
}

}  // namespace

TEST(BindingTable, DeclarationParserReadsLocationsAndArrays) {
    std::set<int32_t> found;
    addDeclaredLocations(
        "layout(location = 3) uniform vec3 up;\n"
        "layout(binding = 0, location = 940) uniform sampler2D source;\n"
        "layout(location=900) uniform vec2 curve[8];\n"
        "// layout(location = 5) uniform float commented;\n"
        "/* layout(location = 6) uniform float alsoCommented; */\n"
        "layout(location = 0) out vec4 colour;\n",
        found);
    EXPECT_EQ(found, (std::set<int32_t>{3, 940, 900, 901, 902, 903, 904, 905, 906, 907}));
}

TEST(BindingTable, EveryRecordNamesAUniformItsProgramDeclares) {
    for (int32_t p = 0; p < ProgramTableSize; ++p) {
        const std::set<int32_t> declared = declaredLocations(p);
        for (int32_t i = bindingStart[p]; i < bindingStart[p] + bindingCount[p]; ++i) {
            const UniformBinding& b = uniformBindings[i];
            EXPECT_TRUE(declared.count(b.location) == 1)
                << "program " << p << " declares no uniform at location " << b.location << ", which the binding table "
                << "fills from parameter " << parameterAt(b.offset) << " ("
                << (parameterAt(b.offset) >= 0 ? paramCatalogue[parameterAt(b.offset)].name : "?") << ")";
        }
    }
}

TEST(BindingTable, EveryProgramTakesItsUploadWithoutErrors) {
    REQUIRE_GL();
    gltest::ensurePrograms();
    gltest::resetParameters();
    forgetUploadedParameters();
    for (int32_t p = 0; p < ProgramTableSize; ++p) {
        SCOPED_TRACE("program " + std::to_string(p));
        useProgram(p);
        uploadParameters(p);
    }
    glUseProgram(0);
}

TEST(BindingTable, UploadWritesOnlyWhatChanged) {
    REQUIRE_GL();
    gltest::ensurePrograms();
    gltest::resetParameters();
    constexpr int32_t Composite = 15;
    int32_t offset = -1;
    for (int32_t i = bindingStart[Composite]; i < bindingStart[Composite] + bindingCount[Composite]; ++i)
        if (uniformBindings[i].location == 930) offset = uniformBindings[i].offset;
    ASSERT_GE(offset, 0);
    // The grading's lift, in the composite's second build.
    usePass(Composite, 1.0f);
    ASSERT_TRUE(hasUniform(Composite, 930));
    float* params = demoState().params.data();
    params[offset] = 0.5f;
    uploadParameters(Composite);
    // A value written behind the upload's back stays until the parameter
    // changes: the upload does not repeat what the program already has.
    glUniform3f(930, 9.0f, 9.0f, 9.0f);
    uploadParameters(Composite);
    float v[4] = {};
    gltest::getUniform(passOneHandles[Composite], 930, v);
    EXPECT_FLOAT_EQ(v[0], 9.0f);
    params[offset] = 0.75f;
    uploadParameters(Composite);
    gltest::getUniform(passOneHandles[Composite], 930, v);
    EXPECT_FLOAT_EQ(v[0], 0.75f);
    // Forgetting makes the next upload write everything again.
    glUniform3f(930, 9.0f, 9.0f, 9.0f);
    forgetUploadedParameters();
    uploadParameters(Composite);
    gltest::getUniform(passOneHandles[Composite], 930, v);
    EXPECT_FLOAT_EQ(v[0], 0.75f);
    // So does reading the program's uniforms anew, as a rebuild does: the
    // next upload chooses its records again and writes them all.
    glUniform3f(930, 9.0f, 9.0f, 9.0f);
    reflectUniforms(Composite);
    uploadParameters(Composite);
    gltest::getUniform(passOneHandles[Composite], 930, v);
    EXPECT_FLOAT_EQ(v[0], 0.75f);
    usePass(Composite, 0.0f);
    glUseProgram(0);
}
