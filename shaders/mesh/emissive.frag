#include "common/interface.glsl"
#include "common/prelude.glsl"
#include "mesh/material.glsl"
// Emission from a layer of the array texture on unit 31.
layout(binding = 31, location = 971) uniform sampler2DArray emissionLayers;
#include "common/camera.glsl"
layout(location = 12) uniform float sceneEmission = 1.0;
layout(location = 107) uniform float emissionSpeed;
layout(location = 108) uniform float emissionLayerCount = 1.0;
vec3 extraEmission() {
    float layer = mod(floor(time * emissionSpeed), max(emissionLayerCount, 1.0));
    vec3 e = texture(emissionLayers, vec3(uv, layer)).rgb;
    return e * emission * emissionStrength * sceneEmission * 4.0;
}
