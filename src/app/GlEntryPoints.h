// Fills the 115 slots of glEntryPoints for the current context.
#pragma once

// What is wrong with a context for the demo, or null when it serves:
// OpenGL 4.3 or newer, compatibility profile. version is GL_VERSION,
// profileMask GL_CONTEXT_PROFILE_MASK.
const char* glContextProblem(const char* version, int profileMask);

// True when the space-separated extension list names the extension.
bool hasGLExtension(const char* extensions, const char* name);

// Checks the current context and resolves every slot, in order. A context
// that does not serve, or a name that does not resolve, ends the process
// with one line on stderr and code 1.
void loadGLEntryPoints();
