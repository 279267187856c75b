#include "common/interface.glsl"
#include "common/prelude.glsl"
#include "mesh/material.glsl"
// Emissive rings with softer defaults.
#include "common/camera.glsl"
// The object's frame, as the mesh vertex program places it.
layout(location = 5) uniform vec3 objectPosition;
layout(location = 6) uniform vec3 objectForward = vec3(0.0, 0.0, -1.0);
layout(location = 7) uniform vec3 objectUp = vec3(0.0, 1.0, 0.0);
layout(location = 11) uniform float objectScale = 1.0;
layout(location = 107) uniform vec3 ringColour = vec3(1.0, 0.5, 0.2);
layout(location = 108) uniform float ringFrequency = 4.0;
layout(location = 109) uniform float ringSpeed = 0.5;
vec3 extraEmission() {
    // Rings around the object's own axis (its distance from the axis in
    // its own units), travelling outwards: soft lines 0.29 of the period
    // wide in all, filtered over the pixel (rings.frag).
    vec3 f = normalize(objectForward), up = cross(normalize(cross(f, objectUp)), f);
    vec3 d = (worldPosition - objectPosition) / max(objectScale, 1e-4);
    float x = length(d - up * dot(d, up)) * ringFrequency - time * ringSpeed;
    float ring = filteredLines(x - 0.25, 0.144, fwidth(x), 0.15);
    return (ringColour * ring + emission * 0.05) * emissionStrength;
}
