#include "common/interface.glsl"
#include "common/prelude.glsl"
#include "mesh/material.glsl"
// Emissive rings travelling along the mesh.
#include "common/camera.glsl"
layout(location = 12) uniform float sceneEmission = 1.0;
// The object's frame, as the mesh vertex program places it.
layout(location = 5) uniform vec3 objectPosition;
layout(location = 6) uniform vec3 objectForward = vec3(0.0, 0.0, -1.0);
layout(location = 7) uniform vec3 objectUp = vec3(0.0, 1.0, 0.0);
layout(location = 11) uniform float objectScale = 1.0;
layout(location = 107) uniform vec3 ringColour = vec3(0.3, 0.7, 1.0);
layout(location = 108) uniform float ringFrequency = 8.0;
layout(location = 109) uniform float ringSpeed = 1.0;
vec3 extraEmission() {
    // Soft lines a fifth of the period wide in all (their peaks at a
    // quarter period), filtered over the pixel: far away or seen edge-on,
    // where rings crowd into a pixel, they give their mean glow.
    // The rings stand on the object's own axis (its height in its own
    // units), however the object tilts.
    vec3 f = normalize(objectForward), up = cross(normalize(cross(f, objectUp)), f);
    float height = dot(worldPosition - objectPosition, up) / max(objectScale, 1e-4);
    float x = height * ringFrequency - time * ringSpeed;
    float ring = filteredLines(x - 0.25, 0.0995, fwidth(x), 0.1);
    // Faint glow between the rings in the emission colour.
    return (ringColour * ring + emission * 0.05) * emissionStrength * sceneEmission;
}
