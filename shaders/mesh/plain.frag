#include "common/interface.glsl"
#include "common/prelude.glsl"
#include "mesh/material.glsl"
// Plain textured material with an even emission.
vec3 extraEmission() { return emission * emissionStrength; }
