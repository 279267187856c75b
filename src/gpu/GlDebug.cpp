/*
 * Counts the driver's error messages by phase and program and hands each one to an optional sink.
 * install puts trackUseProgram into the entry-point table, so the name of the current program is
 * known here without asking the driver. The callback turns that name into a table index, then
 * tallies the message under the current phase text. All state is file-wide and has no lock; it
 * relies on messages arriving inside the failing call.
 */
#include "gpu/GlDebug.h"

#include <cstring>

#include "common/GlApi.h"
#include "gpu/Programs.h"

namespace gldebug {
namespace {

constexpr int32_t UseProgramSlot = 9;
constexpr int32_t MaxTallies = 256;
constexpr int32_t PhaseLength = 64;
constexpr int32_t MessageLength = 200;

struct Tally {
    char phase[PhaseLength];
    int32_t program;
    int64_t count;
    char first[MessageLength];
};

bool gInstalled = false;
ErrorSink gSink = nullptr;
void* gRealUseProgram = nullptr;
uint32_t gCurrentName = 0;
char gPhase[PhaseLength] = "start";
Tally gTallies[MaxTallies];
int32_t gTallyCount = 0;
int64_t gErrors = 0;
int64_t gUntallied = 0;

void copyText(char* to, const char* from, int32_t size) {
    std::strncpy(to, from, static_cast<std::size_t>(size - 1));
    to[size - 1] = '\0';
}

// The name is recorded before the real call, so an error raised by glUseProgram itself is counted
// under the program being bound.
void GLAPIENTRY trackUseProgram(GLuint program) {
    gCurrentName = program;
    reinterpret_cast<PFNGLUSEPROGRAMPROC>(gRealUseProgram)(program);
}

// A repeated pair of phase and program only raises its count and keeps its first message. Once all
// 256 entries are taken, new pairs go to gUntallied, while gErrors still counts them.
void tally(const char* message, int32_t program) {
    ++gErrors;
    for (int32_t i = 0; i < gTallyCount; ++i) {
        Tally& t = gTallies[i];
        if (t.program == program && std::strcmp(t.phase, gPhase) == 0) {
            ++t.count;
            return;
        }
    }
    if (gTallyCount == MaxTallies) {
        ++gUntallied;
        return;
    }
    Tally& t = gTallies[gTallyCount++];
    copyText(t.phase, gPhase, PhaseLength);
    t.program = program;
    t.count = 1;
    copyText(t.first, message, MessageLength);
}

void GLAPIENTRY onMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                          const void*) {
    if (type != GL_DEBUG_TYPE_ERROR_ARB && severity != GL_DEBUG_SEVERITY_HIGH_ARB) return;
    const int32_t program = currentProgram();
    tally(message, program);
    if (gSink != nullptr) gSink(message, program, gPhase);
}

}  // namespace

void install(ErrorSink sink) {
    gSink = sink;
    // Without this test a second install would save the wrapper as the real function, and
    // trackUseProgram would call itself without end.
    if (glEntryPoints[UseProgramSlot] != reinterpret_cast<void*>(&trackUseProgram)) {
        gRealUseProgram = glEntryPoints[UseProgramSlot];
        glEntryPoints[UseProgramSlot] = reinterpret_cast<void*>(&trackUseProgram);
    }
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallbackARB(onMessage, nullptr);
    gInstalled = true;
}

bool installed() { return gInstalled; }

void setPhase(const char* phase) { copyText(gPhase, phase, PhaseLength); }

const char* phase() { return gPhase; }

int32_t currentProgram() {
    if (gCurrentName == 0) return -1;
    for (int32_t i = 0; i < programCount; ++i)
        if (programHandles[i] == gCurrentName || passOneHandles[i] == gCurrentName) return i;
    return -1;
}

int64_t errorCount() { return gErrors; }

void resetErrors() {
    gErrors = 0;
    gUntallied = 0;
    gTallyCount = 0;
}

void printErrorReport(FILE* to) {
    for (int32_t i = 0; i < gTallyCount; ++i) {
        const Tally& t = gTallies[i];
        std::fprintf(to, "GL errors: %s, program %d: %lld (first: %s)\n", t.phase, static_cast<int>(t.program),
                     static_cast<long long>(t.count), t.first);
    }
    if (gUntallied > 0)
        std::fprintf(to, "GL errors: %lld more in further phases and programs\n", static_cast<long long>(gUntallied));
}

}  // namespace gldebug
