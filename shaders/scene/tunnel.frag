#include "common/prelude.glsl"
#include "common/extras.glsl"
// Scene: an endless square tunnel with ribs and grooves and, outside probe
// capture, a glowing sphere ahead of the camera.
layout(location = 300) uniform vec3 glowColour = vec3(0.3, 0.6, 1.0);
layout(location = 301) uniform float ribSpacing = 2.0;
layout(location = 302) uniform float grooveDepth = 0.1;
layout(location = 303) uniform float glowDistance = 8.0;
layout(location = 304) uniform float twist;
float sceneDistance(vec3 p, out int material);
void sceneMaterial(vec3 p, int material, out vec3 albedo, out vec3 emission, out float roughness, out float metallic);
#include "scene/trace.glsl"
float sceneDistance(vec3 p, out int material) {
    vec3 q = p;
    q.xy = rotate2(q.xy, q.z * twist);
    float box = 3.0 - maxComponent(abs(q.xy - vec2(0.0, 1.5)));
    float z = q.z;
    repeatAxis(z, max(ribSpacing, 0.1));
    float d = min(box, max(box - 0.25, abs(z) - 0.15));
    material = 0;
    float grooves = abs(fract(q.x * 2.0) - 0.5) < 0.05 ? grooveDepth : 0.0;
    d += grooves;
    if (probeCapture < 0.5) {
        vec3 ahead = cameraPosition + normalize(cameraForward) * glowDistance;
        float g = length(p - ahead) - 0.6;
        if (g < d) {
            d = g;
            material = 2;
        }
    }
    return d;
}
void sceneMaterial(vec3 p, int material, out vec3 albedo, out vec3 emission, out float roughness, out float metallic) {
    albedo = groundColour;
    emission = material == 2 ? glowColour * 6.0 : vec3(0.0);
    roughness = groundRoughness;
    metallic = 0.0;
}
