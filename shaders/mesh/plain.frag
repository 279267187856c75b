#include "common/prelude.glsl"
#include "mesh/material.glsl"
vec3 extraEmission() { return vec3(0.0); }
