#include "common/interface.glsl"
#include "common/prelude.glsl"
#include "mesh/material.glsl"
// Emissive rings with softer defaults.
#include "common/camera.glsl"
layout(location = 107) uniform vec3 ringColour = vec3(1.0, 0.5, 0.2);
layout(location = 108) uniform float ringFrequency = 4.0;
layout(location = 109) uniform float ringSpeed = 0.5;
vec3 extraEmission() {
    // Soft lines 0.29 of the period wide in all, filtered over the pixel
    // (rings.frag).
    float x = length(worldPosition.xz) * ringFrequency - time * ringSpeed;
    float ring = filteredLines(x - 0.25, 0.144, fwidth(x), 0.15);
    return (ringColour * ring + emission * 0.05) * emissionStrength;
}
