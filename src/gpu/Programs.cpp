/*
 * Turns the table of shader texts into linked GL programs and answers which uniform locations each
 * of them has. buildPrograms must run first: for each row it links one or two builds, stores their
 * handles and has reflectUniforms record the active locations as a list and as bits. From then on
 * usePass picks the build of a program, and useProgram, hasUniform and setUniformIfPresent all
 * follow that choice through chosenBuild. The handles, the chosen builds and the location bits are
 * globals indexed by program number, while the lists live in the demo state; releasePrograms frees
 * the lists and zeroes the handles.
 */
#include "gpu/Programs.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ShaderTexts.h"
#include "common/GlApi.h"
#include "gpu/ProbeLayout.h"
#include "common/Memory.h"
#include "common/Process.h"
#include "common/Progress.h"
#include "timeline/Timeline.h"

namespace {

// In bytes, the terminating zero included; GL cuts a longer log to fit the size it is given.
constexpr int32_t InfoLogSize = 1048576;

// Indexed by ShaderStage, as is stageName below: stageNameOf finds a type here and uses the same
// index there, so both must keep the enum's order.
constexpr uint32_t stageType[ShaderStageCount] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                                   GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER};
constexpr const char* stageName[ShaderStageCount] = {"vertex",   "tessellation control", "tessellation evaluation",
                                                     "geometry", "fragment",             "compute"};

// Compilers name a place in the text as "source:line"; our texts set the
// source number to the file's index in glslFileNames with #line directives,
// so each such place is printed with the file's name instead.
void printShaderLog(const char* log) {
    // Only the first number of each line is examined. In "ERROR: 3:17: text" it is the 3, which
    // follows a space and is followed by a colon and a digit, so the line prints as "ERROR: ", the
    // name of file 3, then ":17: text". A line that fails any of the tests is printed unchanged.
    const char* p = log;
    while (*p != '\0') {
        const char* lineEnd = std::strchr(p, '\n');
        if (lineEnd == nullptr) lineEnd = p + std::strlen(p);
        const char* digits = p;
        while (digits < lineEnd && !std::isdigit(static_cast<unsigned char>(*digits))) ++digits;
        // Stays null when the line has no digit, which makes the test for named fail before
        // anything is read through it.
        char* afterSource = nullptr;
        const long source = digits < lineEnd ? std::strtol(digits, &afterSource, 10) : -1;
        const bool named = afterSource != nullptr && afterSource < lineEnd && *afterSource == ':' &&
                           std::isdigit(static_cast<unsigned char>(afterSource[1])) && source >= 0 &&
                           source < glslFileCount && (digits == p || digits[-1] == ' ');
        if (named) {
            std::fprintf(stderr, "%.*s%s%.*s\n", static_cast<int>(digits - p), p, glslFileNames[source],
                         static_cast<int>(lineEnd - afterSource), afterSource);
        } else {
            std::fprintf(stderr, "%.*s\n", static_cast<int>(lineEnd - p), p);
        }
        // Steps over the newline, but stays on the terminating zero when the last line has none,
        // so the loop ends there.
        p = *lineEnd == '\n' ? lineEnd + 1 : lineEnd;
    }
}

const char* stageNameOf(uint32_t type) {
    for (int32_t s = 0; s < ShaderStageCount; ++s)
        if (stageType[s] == type) return stageName[s];
    return "unknown";
}

// Vertex texts, one per program.
const char* const vertexSources[ProgramTableSize] = {
    glslParticlesDrawVert,                                                                   // 0
    glslVertexQuadVert,        glslVertexQuadVert, glslVertexQuadVert, glslVertexQuadVert,  // 1-4
    glslVertexQuadVert,        glslVertexQuadVert, glslVertexQuadVert, glslVertexQuadVert,  // 5-8
    glslVertexQuadVert,        glslVertexQuadVert, glslVertexQuadVert, glslVertexQuadVert,  // 9-12
    glslVertexQuadVert,        glslVertexQuadVert, glslPostCompositeVert, glslVertexQuadVert,  // 13-16
    glslVertexQuadVert,        glslVertexQuadVert, glslVertexQuadVert, glslVertexQuadVert,  // 17-20
    glslVertexQuadVert,        glslVertexQuadVert, glslVertexQuadVert, glslVertexQuadVert,  // 21-24
    glslVertexQuadVert,                                                                      // 25
    glslVertexUnitquadVert,                                                                  // 26
    glslVertexQuadVert,                                                                      // 27
    glslVertexTexelpointVert,                                                                // 28
    glslVertexQuadVert,        glslVertexQuadVert,                                           // 29, 30
    glslVertexSpriteVert,                                                                    // 31
    glslVertexMeshVert,        glslVertexMeshVert, glslVertexMeshPreludeVert, glslVertexMeshVert,  // 32-35
    glslVertexSignquadClipVert, glslVertexSignquadClipVert,                                  // 36, 37
    glslVertexQuadVert,        glslVertexQuadVert, glslVertexQuadVert,                       // 38-40
    glslVertexSignquadVert,    glslVertexSignquadVert, glslVertexSignquadVert, glslVertexSignquadVert,  // 41-44
};

// Geometry texts are not one per program: the single row with a geometry stage, 28, refers to
// entry 0.
const char* const geometrySources[1] = {glslUtilityScopesGeom};

// Fragment texts, one per program (3-5 and 7-13 share theirs).
const char* const fragmentSources[ProgramTableSize] = {
    glslParticlesDrawFrag,      // 0 particle splats
    glslParticlesResetFrag,     // 1 particle state reset
    glslPostChromaFrag,         // 2 chromatic aberration
    glslPostDespeckleFrag,      // 3
    glslPostDespeckleFrag,      // 4
    glslPostDespeckleFrag,      // 5 despeckle
    glslPostRadialblurFrag,     // 6 edge blur
    glslPostGaussFrag,          // 7
    glslPostGaussFrag,          // 8 Gaussian blur, horizontal
    glslPostGaussFrag,          // 9 vertical
    glslPostGaussFrag,          // 10
    glslPostGaussFrag,          // 11
    glslPostGaussFrag,          // 12
    glslPostGaussFrag,          // 13
    glslPostStreakFrag,         // 14 anamorphic streak
    glslPostCompositeFrag,      // 15 final composite
    glslPostDofAFrag,           // 16 depth of field, first pass
    glslPostDofBFrag,           // 17 depth of field, second pass
    glslPostGhostsFrag,         // 18 lens ghosts
    glslPostSparklesFrag,       // 19 bokeh sparkles
    glslPostDustFrag,           // 20 lens dust
    glslPostShaftsFrag,         // 21 light shafts
    glslPostCopyFrag,           // 22 copy
    glslUtilityBicubicFrag,     // 23 bicubic magnification
    glslUtilityCubefilterFrag,  // 24 cube-map filter
    glslUtilityShiftFrag,       // 25 shift right
    glslUtilitySolidFrag,       // 26 solid colour
    glslUtilityViewfinderFrag,  // 27 viewfinder overlays
    glslUtilityScopesFrag,      // 28 video scopes
    glslPostFeedbackFrag,       // 29 feedback mix
    glslUtilityReflectionsFrag,  // 30 screen-space reflections
    glslUtilitySpriteFrag,      // 31 sprite crossfade
    glslMeshPlainFrag,          // 32 mesh material
    glslMeshRingsFrag,          // 33 with rings
    glslMeshEmissiveFrag,       // 34 with an emission texture
    glslMeshGlowringsFrag,      // 35 with softer rings
    glslParticlesGenerateFrag,  // 36 particle generator
    glslParticlesSimulateFrag,  // 37 particle simulation
    glslSceneGroundFrag,        // 38 scene: ground plane
    glslSceneSpheresFrag,       // 39 scene: spheres and laser
    glslSceneTunnelFrag,        // 40 scene: tunnel
    glslStorageBlurFrag,        // 41
    glslStorageDistortFrag,     // 42
    glslStorageNoiseFrag,       // 43
    glslStorageScaleFrag,       // 44
};

// 0x11 is the vertex bit 0x01 plus the fragment bit 0x10, and both stages take text i of their
// list. The other indices are 0 and are not read, because their stage bits are clear.
constexpr ProgramRecord plain(int32_t i) { return {0x11, {i, 0, 0, 0, i, 0}}; }

// The active locations below this bound again as bits, so that the
// per-draw question "does the program have it" costs no scan.
constexpr int32_t LocationBitWords = 17;
// 17 words of 64 bits cover locations 0 to 1087, which includes the pass uniform at 1023. Higher
// locations are found by scanning the program's list instead.
constexpr int32_t LocationBitLimit = LocationBitWords * 64;
// Kept per build, because the compiler drops uniforms a pass does not use and the two builds of
// one program can therefore differ in their active locations.
uint64_t locationBits[ProgramTableSize][ProgramBuildCount][LocationBitWords] = {};

// Per program, the build usePass last chose.
int32_t chosenBuild[ProgramTableSize] = {};

// Per program, the stamp of its last reflection; every reflection takes the
// next value of the count, which nothing resets.
uint32_t reflectionCount = 0;
uint32_t reflectionStamps[ProgramTableSize] = {};

// Falls back to the pass 0 handle when the program has no second build, so asking for build 1 of a
// program built once still gives a usable handle.
uint32_t buildHandle(int32_t programIndex, int32_t build) {
    return build == 1 && passOneHandles[programIndex] != 0 ? passOneHandles[programIndex] : programHandles[programIndex];
}

}  // namespace

// The null entries are never indexed: the rows of programTable have the masks 0x11 and 0x19 only,
// that is vertex and fragment, with geometry (0x08) added in row 28. A row with another stage bit
// needs a text list here first.
const char* const* const stageSources[ShaderStageCount] = {vertexSources, nullptr, nullptr,
                                                           geometrySources, fragmentSources, nullptr};
const int32_t stageSourceCount[ShaderStageCount] = {ProgramTableSize, 0, 0, 1, ProgramTableSize, 0};

const ProgramRecord programTable[ProgramTableSize] = {
    plain(0),
    plain(1),  plain(2),  plain(3),  plain(4),  plain(5),  plain(6),  plain(7),  plain(8),  plain(9),
    plain(10), plain(11), plain(12), plain(13), plain(14), plain(15), plain(16), plain(17), plain(18),
    plain(19), plain(20), plain(21), plain(22), plain(23), plain(24), plain(25), plain(26), plain(27),
    {0x19, {28, 0, 0, 0, 28, 0}},
    plain(29), plain(30), plain(31), plain(32), plain(33), plain(34), plain(35), plain(36), plain(37),
    plain(38), plain(39), plain(40), plain(41), plain(42), plain(43), plain(44),
};

const char* const ShaderVersionLine = "#version 430\n";

// The source number is read from a compiler's message, so it is checked against the range before
// it is used as an index.
const char* shaderFileName(int32_t source) { return source >= 0 && source < glslFileCount ? glslFileNames[source] : nullptr; }

int32_t shaderFileCount() { return glslFileCount; }

int32_t programCount = 0;
uint32_t programHandles[ProgramTableSize] = {};
uint32_t passOneHandles[ProgramTableSize] = {};

// This is a plain search of the text, so the word counts wherever it stands, even inside a comment
// or a longer name.
bool buildsPerPass(const char* fragmentText) {
    return fragmentText != nullptr && std::strstr(fragmentText, "SCENE_PASS") != nullptr;
}

// Both preludes are put together once, on the first call that needs them, and live as long as the
// process, so the returned pointer may be kept. Each one ends in a newline, which lets the stage
// text start on a line of its own.
const char* stagePrelude(int32_t stage, bool perPass, int32_t build) {
    if (!perPass || stage != StageFragment) return "";
    // The scene programs' shading pass reads the probe levels where the
    // probes keep them.
    static const std::string preludes[2] = {std::string("#define SCENE_PASS 0\n") + probeLevelPlacesDefine(),
                                            std::string("#define SCENE_PASS 1\n") + probeLevelPlacesDefine()};
    return preludes[build == 1 ? 1 : 0].c_str();
}

uint32_t compileStage(uint32_t type, const char* source, int32_t programIndex, const char* prelude) {
    const GLuint shader = glCreateShader(type);
    // GL joins the three strings in this order. GLSL wants #version ahead of everything but
    // comments and white space, so a define can only be added after it, as the prelude, and a
    // stage text must not bring a version line itself.
    const GLchar* strings[3] = {ShaderVersionLine, prelude != nullptr ? prelude : "", source};
    glShaderSource(shader, 3, strings, nullptr);
    glCompileShader(shader);
    char* log = static_cast<char*>(zeroAlloc(InfoLogSize));
    GLint status = GL_FALSE;
    GLint length = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    glGetShaderInfoLog(shader, InfoLogSize, nullptr, log);
    if (status != GL_TRUE) {
        std::fprintf(stderr, "quorvane: program %d: the %s stage does not compile\n", static_cast<int>(programIndex),
                     stageNameOf(type));
        printShaderLog(log);
        // Ends the process here, so callers get a shader that compiled and need no check of their
        // own.
        endProcess(1);
    }
    zeroFree(log);
    return shader;
}

namespace {

// Compiles and links one build of a table row; a failure ends the process
// with the program's number and the log.
GLuint linkBuild(int32_t programIndex, bool perPass, int32_t build) {
    // Goes through the stages in enum order, compiles those whose bit is set in the row and
    // attaches them, then links. The pass number reaches only the fragment stage, through
    // stagePrelude; the other stages are compiled from the same text for both builds.
    const ProgramRecord& record = programTable[programIndex];
    const GLuint program = glCreateProgram();
    // Zero marks a stage the row does not have. GL never gives a shader the name 0, so the
    // clean-up loop can tell them apart.
    GLuint shaders[ShaderStageCount] = {};
    for (int32_t s = 0; s < ShaderStageCount; ++s) {
        if ((record.stageMask & StageBit[s]) == 0) continue;
        shaders[s] = compileStage(stageType[s], stageSources[s][record.sourceIndex[s]], programIndex,
                                  stagePrelude(s, perPass, build));
        glAttachShader(program, shaders[s]);
    }
    glLinkProgram(program);
    // The linked program needs its shader objects no more; attached, they
    // would keep their compiled texts in the driver for the whole run.
    for (const GLuint shader : shaders) {
        if (shader == 0) continue;
        // A shader that is still attached is only flagged by glDeleteShader and lives on until it
        // is detached, so both calls are needed to let it go.
        glDetachShader(program, shader);
        glDeleteShader(shader);
    }
    // A program that does not link would draw garbage with no error: stop
    // here and say why.
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        char* log = static_cast<char*>(zeroAlloc(InfoLogSize));
        glGetProgramInfoLog(program, InfoLogSize, nullptr, log);
        std::fprintf(stderr, "quorvane: program %d does not link\n", static_cast<int>(programIndex));
        std::fputs(log, stderr);
        endProcess(1);
    }
    return program;
}

}  // namespace

// For each program the handles and the chosen build are set before reflectUniforms, which reads
// them. Its list is pushed before that too, so that entry i of programUniforms belongs to program
// i; this holds only if programUniforms is empty at the start, as releasePrograms leaves it.
void buildPrograms() {
    programCount = ProgramTableSize;
    DemoState& state = demoState();
    for (int32_t i = 0; i < programCount; ++i) {
        const ProgramRecord& record = programTable[i];
        const bool perPass = buildsPerPass(stageSources[StageFragment][record.sourceIndex[StageFragment]]);
        programHandles[i] = linkBuild(i, perPass, 0);
        passOneHandles[i] = perPass ? linkBuild(i, perPass, 1) : 0;
        chosenBuild[i] = 0;
        progressStep();
        state.programUniforms.push(new GrowArray<int32_t>());
        reflectUniforms(i);
    }
}

void useProgram(int32_t programIndex) { glUseProgram(buildHandle(programIndex, chosenBuild[programIndex])); }

// A pass of 0.49 selects build 0 and 0.5 selects build 1. The choice is stored, so later calls of
// useProgram and hasUniform refer to the same build until the next usePass.
void usePass(int32_t programIndex, float pass) {
    if (passOneHandles[programIndex] != 0) {
        chosenBuild[programIndex] = pass < 0.5f ? 0 : 1;
        useProgram(programIndex);
        return;
    }
    // glUniform1f writes to the program that is current, so the program has to be made current
    // before the pass value is set.
    useProgram(programIndex);
    if (hasUniform(programIndex, 1023)) glUniform1f(1023, pass);
}

int32_t currentBuild(int32_t programIndex) { return chosenBuild[programIndex]; }

// Reads the locations from the handles as they are now, so it has to run again whenever one of a
// program's handles is replaced.
void reflectUniforms(int32_t programIndex) {
    GrowArray<GrowArray<int32_t>*>& lists = demoState().programUniforms;
    GrowArray<int32_t>*& list = lists[programIndex];
    if (list == nullptr) list = new GrowArray<int32_t>();
    list->clear();
    // A program that no longer has a second build must not stay on build 1: hasUniform would then
    // look at the bits of build 1, which are cleared below and not filled again.
    if (passOneHandles[programIndex] == 0) chosenBuild[programIndex] = 0;
    char name[256];
    // The list holds the locations of both builds, each once.
    for (int32_t b = 0; b < ProgramBuildCount; ++b) {
        uint64_t* bits = locationBits[programIndex][b];
        // Cleared before the skip below, so a build that does not exist answers no for the
        // locations the bits cover.
        for (int32_t w = 0; w < LocationBitWords; ++w) bits[w] = 0;
        if (b == 1 && passOneHandles[programIndex] == 0) continue;
        const GLuint program = buildHandle(programIndex, b);
        GLint count = 0;
        glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i) {
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(program, static_cast<GLuint>(i), 256, &length, &size, &type, name);
            // An array is reported once, under the name of its first element, so only that
            // element's location is recorded. Members of uniform blocks are active but have no
            // location; they give -1 and are left out.
            const GLint location = glGetUniformLocation(program, name);
            if (location == -1) continue;
            bool listed = false;
            for (int32_t k = 0; k < list->count() && !listed; ++k) listed = (*list)[k] == location;
            if (!listed) list->push(location);
            // Location 1023, for example, is bit 63 of word 15.
            if (location >= 0 && location < LocationBitLimit) bits[location / 64] |= uint64_t{1} << (location % 64);
        }
    }
    // Incremented before it is stored, so the first reflection gets stamp 1 and 0 still means
    // never reflected. releasePrograms leaves count and stamps alone, so programs built again get
    // new stamps and not repeated ones.
    reflectionStamps[programIndex] = ++reflectionCount;
}

uint32_t reflectionStamp(int32_t programIndex) { return reflectionStamps[programIndex]; }

bool hasUniform(int32_t programIndex, int32_t location) {
    return hasUniformIn(programIndex, chosenBuild[programIndex], location);
}

// Locations 0 to 1087 are answered from the bits of the given build. Others are looked up in the
// list, which merges the locations of both builds; a negative location is not in it and gives
// false.
bool hasUniformIn(int32_t programIndex, int32_t build, int32_t location) {
    if (location >= 0 && location < LocationBitLimit)
        return (locationBits[programIndex][build][location / 64] >> (location % 64) & 1u) != 0;
    const GrowArray<int32_t>* list = demoState().programUniforms[programIndex];
    for (int32_t i = 0; i < list->count(); ++i)
        if ((*list)[i] == location) return true;
    return false;
}

// When the value is set, the program stays current afterwards; the one that was current before is
// not restored.
void setUniformIfPresent(int32_t programIndex, int32_t location, float value) {
    if (!hasUniform(programIndex, location)) return;
    useProgram(programIndex);
    glUniform1f(location, value);
}

void releasePrograms() {
    DemoState& state = demoState();
    // The array holds plain pointers made with new, so the lists are deleted before the array that
    // points to them is cleared.
    for (GrowArray<int32_t>* list : state.programUniforms) delete list;
    state.programUniforms.clear();
    for (uint32_t& handle : programHandles) handle = 0;
    for (uint32_t& handle : passOneHandles) handle = 0;
    for (int32_t& build : chosenBuild) build = 0;
    programCount = 0;
}
