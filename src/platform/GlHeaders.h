// The system's OpenGL and GLU headers, with the extension typedefs but no
// extension prototypes. Included only through common/GlApi.h.
#pragma once

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

// The calling convention of GL functions and callbacks (stdcall on 32-bit
// Windows), under the name Mesa's headers give it.
#ifndef GLAPIENTRY
#define GLAPIENTRY APIENTRY
#endif
