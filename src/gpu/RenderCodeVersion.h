// The version of the code that draws: a hash of the engine's sources (all
// of src/ but the platform layer and the demo's entry) and of the compiler and its flags, made
// at build time. Programs built from the same tree with the same compiler
// carry the same version, whichever program they are.
#pragma once

extern const char* const renderCodeVersion;
