#include "common/interface.glsl"
#include "common/prelude.glsl"
#include "mesh/material.glsl"
// Emissive rings travelling along the mesh.
#include "common/camera.glsl"
layout(location = 12) uniform float sceneEmission = 1.0;
layout(location = 107) uniform vec3 ringColour = vec3(0.3, 0.7, 1.0);
layout(location = 108) uniform float ringFrequency = 8.0;
layout(location = 109) uniform float ringSpeed = 1.0;
vec3 extraEmission() {
    float ring = smoothstep(0.8, 1.0, sin((worldPosition.y * ringFrequency - time * ringSpeed) * TAU) * 0.5 + 0.5);
    // Faint glow between the rings in the emission colour.
    return (ringColour * ring + emission * 0.05) * emissionStrength * sceneEmission;
}
