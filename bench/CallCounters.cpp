/*
 * Counts GL calls and heap allocations by putting a thin wrapper in front of each counted
 * function. A wrapper bumps a counter if counting is on, then forwards its arguments unchanged to
 * the real function. GL wrappers come in two kinds, one patched into the entry-point table at run
 * time and one bound by the linker, and both register a name in the same function list and keep
 * the index they get back. Allocation wrappers share a single atomic total. The table must be
 * filled before its slots are wrapped, and the query functions only read what the wrappers have
 * gathered.
 */
#include "CallCounters.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include "common/GlApi.h"

namespace counters {
namespace {

// Room for the 107 table slots and 33 linker-wrapped functions named below, 140 in all. Raise it
// before the two lists together grow past 160.
constexpr int32_t MaxFunctions = 160;

struct Function {
    // The pointer is kept, not the text, so the name must outlive the counters; the macros below
    // pass string literals.
    const char* name = nullptr;
    bool isGet = false;
    // A plain integer, so exact totals rely on GL calls coming from one thread at a time while
    // counting.
    int64_t calls = 0;
};

Function functions[MaxFunctions];
int32_t functionCount = 0;
bool counting = false;
// Atomic because any thread of the program may allocate; relaxed order is enough, since nothing
// else is published through the count. Its constant initialiser also makes it ready before static
// constructors start allocating.
std::atomic<int64_t> allocationCount{0};

// Appends an entry and returns its index, which stays fixed for the rest of the run. Names are not
// checked for duplicates, so each wrapper must register just once. When the list is full the last
// index is returned, so further functions add their calls to the last entry, under that entry's
// name.
int32_t addFunction(const char* name) {
    if (functionCount == MaxFunctions) return MaxFunctions - 1;
    functions[functionCount].name = name;
    // Compares the first five characters: glGetShaderiv is a get, while glGenBuffers and
    // glIsTransformFeedback are not.
    functions[functionCount].isGet = std::strncmp(name, "glGet", 5) == 0;
    return functionCount++;
}

inline void noteCall(int32_t index) {
    if (counting) ++functions[index].calls;
}

// One wrapper per table slot: Id tells the instantiations apart, F is the
// slot's function-pointer type as the table's macro casts it.
template <int Id, typename F>
struct Counted;

// Takes the function-pointer type apart to give the wrapper the same return type, parameters and
// calling convention as the real function. The primary template has no body, so any other kind of
// type fails to compile.
template <int Id, typename R, typename... A>
struct Counted<Id, R(APIENTRY*)(A...)> {
    // The slot's original pointer, held untyped as in the table and cast back to its exact type at
    // each call.
    static inline void* real = nullptr;
    static inline int32_t index = 0;
    static R APIENTRY call(A... a) {
        noteCall(index);
        return reinterpret_cast<R(APIENTRY*)(A...)>(real)(a...);
    }
};

// Finds the slot by name and swaps in the wrapper. A name the table lacks changes nothing.
template <int Id, typename F>
void wrapSlot(const char* name) {
    for (int slot = 0; slot < GlEntryPointCount; ++slot) {
        if (std::strcmp(glEntryPointNames[slot], name) != 0) continue;
        // A function the driver lacks keeps its null slot, so tests for null still work, and it
        // takes no entry in the list.
        if (glEntryPoints[slot] == nullptr) return;
        // The original must be saved before the slot is overwritten; afterwards the slot holds the
        // wrapper, which would then call itself.
        Counted<Id, F>::real = glEntryPoints[slot];
        Counted<Id, F>::index = addFunction(name);
        glEntryPoints[slot] = reinterpret_cast<void*>(&Counted<Id, F>::call);
        return;
    }
}

// The line number serves as Id, so keep one use per line: two functions of the same type on one
// line, such as glUseProgram and glLinkProgram, would share a wrapper and its saved pointer. The
// text form of the name is taken before macro expansion, the type after it.
#define COUNT_SLOT(name) wrapSlot<__LINE__, decltype(name)>(#name)

}  // namespace

void countGlEntryPoints() {
    // A second pass would save each wrapper as its own original and recurse without end. The flag
    // also means that a table refilled later stays unwrapped.
    static bool done = false;
    if (done) return;
    done = true;
    COUNT_SLOT(glCreateShader);
    COUNT_SLOT(glCreateProgram);
    COUNT_SLOT(glShaderSource);
    COUNT_SLOT(glCompileShader);
    COUNT_SLOT(glAttachShader);
    COUNT_SLOT(glLinkProgram);
    COUNT_SLOT(glUseProgram);
    COUNT_SLOT(glGetShaderInfoLog);
    COUNT_SLOT(glGetShaderiv);
    COUNT_SLOT(glGetProgramiv);
    COUNT_SLOT(glGetProgramBinary);
    COUNT_SLOT(glGetProgramInfoLog);
    COUNT_SLOT(glProgramParameteri);
    COUNT_SLOT(glGetActiveUniform);
    COUNT_SLOT(glGetUniformLocation);
    COUNT_SLOT(glUniform1i);
    COUNT_SLOT(glUniform1iv);
    COUNT_SLOT(glUniform2i);
    COUNT_SLOT(glUniform2iv);
    COUNT_SLOT(glUniform3i);
    COUNT_SLOT(glUniform3iv);
    COUNT_SLOT(glUniform4i);
    COUNT_SLOT(glUniform4iv);
    COUNT_SLOT(glUniform1ui);
    COUNT_SLOT(glUniform1uiv);
    COUNT_SLOT(glUniform2ui);
    COUNT_SLOT(glUniform2uiv);
    COUNT_SLOT(glUniform3ui);
    COUNT_SLOT(glUniform3uiv);
    COUNT_SLOT(glUniform4ui);
    COUNT_SLOT(glUniform4uiv);
    COUNT_SLOT(glUniform1f);
    COUNT_SLOT(glUniform1fv);
    COUNT_SLOT(glUniform2f);
    COUNT_SLOT(glUniform2fv);
    COUNT_SLOT(glUniform3f);
    COUNT_SLOT(glUniform3fv);
    COUNT_SLOT(glUniform4f);
    COUNT_SLOT(glUniform4fv);
    COUNT_SLOT(glUniformMatrix3fv);
    COUNT_SLOT(glUniformMatrix4fv);
    COUNT_SLOT(glGenBuffers);
    COUNT_SLOT(glDeleteBuffers);
    COUNT_SLOT(glBufferData);
    COUNT_SLOT(glBindBuffer);
    COUNT_SLOT(glBindBufferBase);
    COUNT_SLOT(glMapBuffer);
    COUNT_SLOT(glUnmapBuffer);
    COUNT_SLOT(glMapBufferRange);
    COUNT_SLOT(glClearBufferData);
    COUNT_SLOT(glClearBufferSubData);
    COUNT_SLOT(glCopyBufferSubData);
    COUNT_SLOT(glClearBufferfv);
    COUNT_SLOT(glClearBufferiv);
    COUNT_SLOT(glClearBufferuiv);
    COUNT_SLOT(glGenerateMipmap);
    COUNT_SLOT(glActiveTexture);
    COUNT_SLOT(glTexBuffer);
    COUNT_SLOT(glDeleteFramebuffers);
    COUNT_SLOT(glTexStorage2D);
    COUNT_SLOT(glTexStorage3D);
    COUNT_SLOT(glTexSubImage3D);
    COUNT_SLOT(glCheckFramebufferStatus);
    COUNT_SLOT(glFramebufferRenderbuffer);
    COUNT_SLOT(glFramebufferTexture);
    COUNT_SLOT(glFramebufferTexture2D);
    COUNT_SLOT(glFramebufferTexture3D);
    COUNT_SLOT(glBindFramebuffer);
    COUNT_SLOT(glGenFramebuffers);
    COUNT_SLOT(glBindRenderbuffer);
    COUNT_SLOT(glGenRenderbuffers);
    COUNT_SLOT(glDrawBuffers);
    COUNT_SLOT(glRenderbufferStorage);
    COUNT_SLOT(glPointParameterfv);
    COUNT_SLOT(glPointParameterf);
    COUNT_SLOT(glBindFragDataLocation);
    COUNT_SLOT(glBindVertexArray);
    COUNT_SLOT(glVertexAttribPointer);
    COUNT_SLOT(glEnableVertexAttribArray);
    COUNT_SLOT(glDisableVertexAttribArray);
    COUNT_SLOT(glGetAttribLocation);
    COUNT_SLOT(glGenVertexArrays);
    COUNT_SLOT(glDeleteProgram);
    COUNT_SLOT(glDeleteShader);
    COUNT_SLOT(glGenTransformFeedbacks);
    COUNT_SLOT(glDeleteTransformFeedbacks);
    COUNT_SLOT(glBindTransformFeedback);
    COUNT_SLOT(glIsTransformFeedback);
    COUNT_SLOT(glBeginTransformFeedback);
    COUNT_SLOT(glEndTransformFeedback);
    COUNT_SLOT(glPauseTransformFeedback);
    COUNT_SLOT(glResumeTransformFeedback);
    COUNT_SLOT(glTransformFeedbackVaryings);
    COUNT_SLOT(glPatchParameteri);
    COUNT_SLOT(glGenQueries);
    COUNT_SLOT(glDeleteQueries);
    COUNT_SLOT(glBeginQuery);
    COUNT_SLOT(glEndQuery);
    COUNT_SLOT(glQueryCounter);
    COUNT_SLOT(glGetQueryObjectiv);
    COUNT_SLOT(glGetQueryObjectuiv);
    COUNT_SLOT(glGetQueryObjectui64v);
    COUNT_SLOT(glBindImageTexture);
    COUNT_SLOT(glDispatchCompute);
    COUNT_SLOT(glDispatchComputeIndirect);
    COUNT_SLOT(glMemoryBarrier);
    COUNT_SLOT(glValidateProgram);
}

// Neither switch clears anything, so several start and stop spans add up until reset is called.
void start() { counting = true; }
void stop() { counting = false; }

int64_t glCalls() {
    int64_t n = 0;
    for (int32_t i = 0; i < functionCount; ++i) n += functions[i].calls;
    return n;
}

int64_t glGetCalls() {
    int64_t n = 0;
    for (int32_t i = 0; i < functionCount; ++i) n += functions[i].isGet ? functions[i].calls : 0;
    return n;
}

int64_t allocations() { return allocationCount.load(std::memory_order_relaxed); }

// Clears the counts but keeps the entries and functionCount, because the wrappers hold indices
// into the list. The counting switch is left as it is.
void reset() {
    for (int32_t i = 0; i < functionCount; ++i) functions[i].calls = 0;
    allocationCount.store(0, std::memory_order_relaxed);
}

// Both arrays need room for n entries. Sorts indices rather than the entries, whose positions must
// not move. With calls of 3, 0, 7 and 5, n = 2 gives 7 and 5, and n = 8 gives 7, 5 and 3.
// Functions with equal counts come in no particular order.
int32_t busiestGlFunctions(const char** names, int64_t* counts, int32_t n) {
    int32_t order[MaxFunctions];
    for (int32_t i = 0; i < functionCount; ++i) order[i] = i;
    std::sort(order, order + functionCount,
              [](int32_t a, int32_t b) { return functions[a].calls > functions[b].calls; });
    int32_t written = 0;
    for (int32_t i = 0; i < functionCount && written < n; ++i) {
        const Function& f = functions[order[i]];
        // The order is descending, so the first zero means the rest are zero too.
        if (f.calls == 0) break;
        names[written] = f.name;
        counts[written] = f.calls;
        ++written;
    }
    return written;
}

namespace {

// Runs inside malloc and operator new, so it must not allocate itself, or it would re-enter the
// wrapper.
inline void noteAllocation() {
    if (counting) allocationCount.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace
}  // namespace counters

// The OpenGL 1.1 functions our code calls straight from the system library,
// each wrapped by the linker (--wrap=NAME makes our objects call __wrap_NAME,
// which reaches the library as __real_NAME).
#define GL11_WRAP(ret, name, params, args)                                   \
    extern "C" ret __real_##name params;                                     \
    extern "C" ret __wrap_##name params {                                    \
        static const int32_t index = counters::addFunctionForWrap(#name);   \
        counters::noteCallForWrap(index);                                    \
        return __real_##name args;                                           \
    }

namespace counters {
// Runs once per wrapped function, through the wrapper's static local, at its first call and even
// while counting is off. A function that is never called therefore has no entry.
int32_t addFunctionForWrap(const char* name) { return addFunction(name); }
void noteCallForWrap(int32_t index) { noteCall(index); }
}  // namespace counters

// Each entry here needs its matching --wrap option, or its __real_ symbol stays undefined at link
// time. The last argument must repeat the parameter names in order: swapping w and h in glScissor
// would still compile.
GL11_WRAP(void, glBegin, (GLenum mode), (mode))
GL11_WRAP(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))
GL11_WRAP(void, glBlendFunc, (GLenum s, GLenum d), (s, d))
GL11_WRAP(void, glClear, (GLbitfield mask), (mask))
GL11_WRAP(void, glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
GL11_WRAP(void, glClearDepth, (GLclampd depth), (depth))
GL11_WRAP(void, glColor3f, (GLfloat r, GLfloat g, GLfloat b), (r, g, b))
GL11_WRAP(void, glCullFace, (GLenum mode), (mode))
GL11_WRAP(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))
GL11_WRAP(void, glDepthFunc, (GLenum f), (f))
GL11_WRAP(void, glDisable, (GLenum cap), (cap))
GL11_WRAP(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))
GL11_WRAP(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices),
          (mode, count, type, indices))
GL11_WRAP(void, glEnable, (GLenum cap), (cap))
GL11_WRAP(void, glEnd, (), ())
GL11_WRAP(void, glFlush, (), ())
GL11_WRAP(void, glGenTextures, (GLsizei n, GLuint* textures), (n, textures))
GL11_WRAP(void, glGetIntegerv, (GLenum name, GLint* values), (name, values))
GL11_WRAP(void, glGetFloatv, (GLenum name, GLfloat* values), (name, values))
GL11_WRAP(const GLubyte*, glGetString, (GLenum name), (name))
GL11_WRAP(void, glLineWidth, (GLfloat w), (w))
GL11_WRAP(void, glLoadIdentity, (), ())
GL11_WRAP(void, glMatrixMode, (GLenum mode), (mode))
GL11_WRAP(void, glOrtho, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f),
          (l, r, b, t, n, f))
GL11_WRAP(void, glPopMatrix, (), ())
GL11_WRAP(void, glPushMatrix, (), ())
GL11_WRAP(void, glRecti, (GLint x1, GLint y1, GLint x2, GLint y2), (x1, y1, x2, y2))
GL11_WRAP(void, glScissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
GL11_WRAP(void, glTexImage2D,
          (GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format,
           GLenum type, const GLvoid* pixels),
          (target, level, internal, w, h, border, format, type, pixels))
GL11_WRAP(void, glTexParameteri, (GLenum target, GLenum name, GLint value), (target, name, value))
GL11_WRAP(void, glTexSubImage2D,
          (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
           const GLvoid* pixels),
          (target, level, x, y, w, h, format, type, pixels))
GL11_WRAP(void, glVertex2f, (GLfloat x, GLfloat y), (x, y))
GL11_WRAP(void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))

// Heap allocations made from our objects.
extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
// The names from here on are the mangled forms of operator new and new[], plain and then nothrow,
// for a size_t that is unsigned long. The linker matches these strings literally.
void* __real__Znwm(std::size_t size);
void* __real__Znam(std::size_t size);
void* __real__ZnwmRKSt9nothrow_t(std::size_t size, const std::nothrow_t& tag);
void* __real__ZnamRKSt9nothrow_t(std::size_t size, const std::nothrow_t& tag);

// This and the wrappers below count before forwarding, so a request that fails is counted as well.
// Frees are not tracked: the total is a number of requests, not of live blocks.
void* __wrap_malloc(std::size_t size) {
    counters::noteAllocation();
    return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
    counters::noteAllocation();
    return __real_calloc(count, size);
}
// Each realloc counts as one allocation, even when the block is resized in place.
void* __wrap_realloc(void* block, std::size_t size) {
    counters::noteAllocation();
    return __real_realloc(block, size);
}
void* __wrap__Znwm(std::size_t size) {
    counters::noteAllocation();
    return __real__Znwm(size);
}
void* __wrap__Znam(std::size_t size) {
    counters::noteAllocation();
    return __real__Znam(size);
}
void* __wrap__ZnwmRKSt9nothrow_t(std::size_t size, const std::nothrow_t& tag) {
    counters::noteAllocation();
    return __real__ZnwmRKSt9nothrow_t(size, tag);
}
void* __wrap__ZnamRKSt9nothrow_t(std::size_t size, const std::nothrow_t& tag) {
    counters::noteAllocation();
    return __real__ZnamRKSt9nothrow_t(size, tag);
}
}
