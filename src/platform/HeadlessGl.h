// A rendering context without any window or display, for the capture tool,
// the benchmarks and the tests: EGL on a surfaceless device, drawing into
// framebuffer objects only.
#pragma once

namespace platform {

// Creates an OpenGL 4.3 compatibility context on a surfaceless display and
// makes it current. Returns false (and prints one line on stderr) when no
// such context can be had. debug asks for a debug context (the tests and
// the tools' --gl-debug), whose messages the driver reports as they happen.
bool createHeadlessGLContext(bool debug = false);

// Entry-point lookup in the headless context. The window-system names of
// the entry-point table map to harmless stand-ins.
void* headlessProcAddress(const char* name);

// A second context sharing the headless context's objects, for a worker
// thread; made current on that thread with makeHeadlessContextCurrent (null
// releases it). Null when there is no headless context or no second one.
void* createHeadlessSharedContext();
bool makeHeadlessContextCurrent(void* context);
void deleteHeadlessSharedContext(void* context);

// Releases the context made by createHeadlessGLContext, with every object
// in it, and the display connection. Does nothing when there is none; a
// later createHeadlessGLContext makes a new one.
void destroyHeadlessGLContext();

}  // namespace platform
