// The system's OpenGL and GLU headers, with the extension typedefs but no
// extension prototypes. Included only through common/GlApi.h.
//
// On Windows the GL headers take their calling convention and import
// attribute from the window system's headers. They are given here for the
// GL headers alone and taken back after them, so that a file that includes
// GL sees no window-system header; the platform's own files include those
// themselves.
#pragma once

#if defined(_WIN32)
#ifndef APIENTRY
#define APIENTRY __stdcall
#define QUORVANE_GL_OWN_APIENTRY
#endif
#ifndef WINGDIAPI
#define WINGDIAPI __declspec(dllimport)
#define QUORVANE_GL_OWN_WINGDIAPI
#endif
#ifndef CALLBACK
#define CALLBACK __stdcall
#define QUORVANE_GL_OWN_CALLBACK
#endif
#endif

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#if defined(_WIN32)
#ifdef QUORVANE_GL_OWN_APIENTRY
#undef APIENTRY
#undef QUORVANE_GL_OWN_APIENTRY
#endif
#ifdef QUORVANE_GL_OWN_WINGDIAPI
#undef WINGDIAPI
#undef QUORVANE_GL_OWN_WINGDIAPI
#endif
#ifdef QUORVANE_GL_OWN_CALLBACK
#undef CALLBACK
#undef QUORVANE_GL_OWN_CALLBACK
#endif
#endif

// The calling convention of GL functions and callbacks (stdcall on 32-bit
// Windows), under the name Mesa's headers give it.
#ifndef GLAPIENTRY
#if defined(_WIN32)
#define GLAPIENTRY __stdcall
#else
#define GLAPIENTRY APIENTRY
#endif
#endif
