// The GPU programs of the demo: a static table of 45 rows, built once at
// load, and the lists of their active uniform locations.
//
// Everything refers to a program by its index 0 to 44. The texts are GLSL
// 4.30 without a version line (embedded from shaders/ at build time); the
// version line is supplied at compile time.
#pragma once

#include <cstdint>

// Stage kinds, in the order a program's stages are compiled and attached.
enum ShaderStage : int32_t {
    StageVertex = 0,
    StageTessControl = 1,
    StageTessEvaluation = 2,
    StageGeometry = 3,
    StageFragment = 4,
    StageCompute = 5,
};
inline constexpr int32_t ShaderStageCount = 6;
inline constexpr int32_t StageBit[ShaderStageCount] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20};

struct ProgramRecord {
    int32_t stageMask;
    int32_t sourceIndex[ShaderStageCount];  // per stage; 0 where the stage bit is clear
};

inline constexpr int32_t ProgramTableSize = 45;

// Source texts per stage (null for stages no program uses) and how many.
extern const char* const* const stageSources[ShaderStageCount];
extern const int32_t stageSourceCount[ShaderStageCount];
extern const ProgramRecord programTable[ProgramTableSize];

extern int32_t programCount;
extern uint32_t programHandles[ProgramTableSize];

// A program whose fragment text mentions SCENE_PASS (the traced scenes, two
// passes chosen by uniform 1023) is built twice: with "#define SCENE_PASS 0"
// and with "#define SCENE_PASS 1" after the version line. Each build holds
// only its own pass's code, so the driver compiles half as much for each of
// the two pipeline states it meets, and every pixel runs one pass instead of
// both. programHandles holds the pass 0 build, passOneHandles the pass 1
// build (0 for every program built once). Which build is current follows
// the pass the program was last given with usePass, exactly as uniform 1023
// would choose in a single build.
inline constexpr int32_t ProgramBuildCount = 2;
extern uint32_t passOneHandles[ProgramTableSize];
bool buildsPerPass(const char* fragmentText);
// What follows the version line in a stage of build b (0 or 1): the pass's
// define in the fragment stage of a program built per pass, else nothing.
const char* stagePrelude(int32_t stage, bool perPass, int32_t build);

// Builds all 45 programs: one progress step after each link. A stage that
// does not compile or a program that does not link ends the process with
// code 1 after a line naming the program and stage and the info log.
void buildPrograms();

// Compiles one stage with "#version 430" prepended; returns the shader name.
// programIndex only names the program in the failure report (-1: unknown).
// prelude, when given, goes between the version line and the text.
uint32_t compileStage(uint32_t type, const char* source, int32_t programIndex = -1, const char* prelude = nullptr);

// The line put before every stage text.
extern const char* const ShaderVersionLine;

// The files the stage texts are assembled from, by the source number that
// compiler messages give for them ("N:line"); null when out of range.
const char* shaderFileName(int32_t source);
int32_t shaderFileCount();

// Makes the program current: for a program built per pass, the build of
// the pass it was last given.
void useProgram(int32_t programIndex);

// Makes the program current for a pass (1023's value: below 0.5 is the
// first). A program built per pass switches to that pass's build; any
// other receives the value in uniform 1023 if it has that uniform.
void usePass(int32_t programIndex, float pass);

// The build usePass last chose (0 for a program built once).
int32_t currentBuild(int32_t programIndex);

// Rebuilds the program's list of active uniform locations.
void reflectUniforms(int32_t programIndex);

// A number that changes whenever reflectUniforms reads the program's
// locations anew (never 0 once it has): what depends on them can tell when
// to look again.
uint32_t reflectionStamp(int32_t programIndex);

// Whether the current build of the program has an active uniform there.
bool hasUniform(int32_t programIndex, int32_t location);
bool hasUniformIn(int32_t programIndex, int32_t build, int32_t location);

// If the program has the location: makes it current and sets the float.
// Otherwise nothing (the current program stays as it was).
void setUniformIfPresent(int32_t programIndex, int32_t location, float value);

// Forgets the programs (their GL objects go with the context) and frees
// their lists of uniform locations; buildPrograms may run again after.
void releasePrograms();
