/*
 * Builds a replacement for one row of the program table from the caller's texts and swaps it in
 * only once every build it needs has linked. rebuildProgram decides from the fragment text whether
 * one or two builds are needed and has linkBuild make them. The shared handle arrays are not
 * touched until the end, so a failure at any earlier point leaves the running program in use.
 * Reflection comes last because it reads the new handles.
 */
#include "gpu/ProgramReload.h"

#include <vector>

#include "common/GlApi.h"

namespace {

constexpr GLenum StageTypes[ShaderStageCount] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                                  GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER};

// The length GL reports includes the closing null, so the text is sized with it and the trailing
// nulls are stripped afterwards. With no log the result is empty, and linkBuild then puts in a
// message of its own.
std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) glGetShaderInfoLog(shader, length, nullptr, text.data());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) glGetProgramInfoLog(program, length, nullptr, text.data());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

}  // namespace

namespace {

// Compiles and links one build from the texts; 0 with the logs filled when
// a stage does not compile or the program does not link.
GLuint linkBuild(int32_t programIndex, const char* const texts[ShaderStageCount], bool perPass, int32_t build,
                 ProgramBuildLog* log) {
    const ProgramRecord& record = programTable[programIndex];
    const GLuint program = glCreateProgram();
    std::vector<GLuint> shaders;
    bool compiled = true;
    for (int32_t s = 0; s < ShaderStageCount; ++s) {
        if ((record.stageMask & StageBit[s]) == 0) continue;
        const GLuint shader = glCreateShader(StageTypes[s]);
        // A null text is compiled as an empty string, so a missing stage shows up as a build error
        // in the log instead of a null pointer reaching GL.
        const GLchar* strings[3] = {ShaderVersionLine, stagePrelude(s, perPass, build),
                                    texts[s] != nullptr ? texts[s] : ""};
        glShaderSource(shader, 3, strings, nullptr);
        glCompileShader(shader);
        GLint status = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
        if (status != GL_TRUE) {
            log->stage[s] = shaderLog(shader);
            if (log->stage[s].empty()) log->stage[s] = "error: the stage does not compile";
            // The loop goes on after a failure so that one call collects the logs of all broken
            // stages. Linking is then skipped, which leaves log->link empty.
            compiled = false;
        }
        glAttachShader(program, shader);
        shaders.push_back(shader);
    }
    bool linked = false;
    if (compiled) {
        glLinkProgram(program);
        GLint status = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &status);
        linked = status == GL_TRUE;
        if (!linked) log->link = programLog(program);
        if (!linked && log->link.empty()) log->link = "error: the program does not link";
    }
    // Runs on failure too. A shader marked for deletion lives on while it is attached, so it is
    // detached first.
    for (GLuint shader : shaders) {
        glDetachShader(program, shader);
        glDeleteShader(shader);
    }
    if (!linked) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace

bool rebuildProgram(int32_t programIndex, const char* const texts[ShaderStageCount], ProgramBuildLog* log) {
    *log = ProgramBuildLog{};
    if (programIndex < 0 || programIndex >= ProgramTableSize) {
        log->link = "no such program";
        return false;
    }
    // A text built per pass gives two builds; the first one's errors are
    // the ones reported (the second's are the same lines).
    const bool perPass = buildsPerPass(texts[StageFragment]);
    const GLuint first = linkBuild(programIndex, texts, perPass, 0, log);
    if (first == 0) return false;
    GLuint second = 0;
    if (perPass) {
        second = linkBuild(programIndex, texts, perPass, 1, log);
        if (second == 0) {
            // Both builds are replaced together or not at all, so the finished first build is
            // dropped here.
            glDeleteProgram(first);
            return false;
        }
    }
    // If the old program is current, GL puts off its deletion until another one is bound, so a
    // caller must bind the program again to draw with the new build.
    glDeleteProgram(programHandles[programIndex]);
    if (passOneHandles[programIndex] != 0) glDeleteProgram(passOneHandles[programIndex]);
    programHandles[programIndex] = first;
    // A second of 0 records that the program now has a single build, which the handle lookup and
    // usePass rely on.
    passOneHandles[programIndex] = second;
    reflectUniforms(programIndex);
    return true;
}
