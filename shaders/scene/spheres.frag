#include "common/prelude.glsl"
#include "common/extras.glsl"
// Scene: two large spheres over the ground and, outside probe capture, a
// light sphere and a laser beam.
layout(location = 403) uniform float tileSize = 2.0;
layout(location = 600) uniform vec3 lightPosition = vec3(0.0, 2.0, -6.0);
layout(location = 601) uniform vec3 lightColour = vec3(1.0, 0.7, 0.4);
layout(location = 602) uniform float lightRadius = 0.5;
layout(location = 603) uniform float lightIntensity = 8.0;
layout(location = 610) uniform vec3 sphereA = vec3(-3.0, 3.0, -10.0);
layout(location = 611) uniform vec3 sphereB = vec3(4.0, 4.0, -14.0);
layout(location = 612) uniform float sphereRadius = 3.0;
layout(location = 613) uniform float sphereMetallic = 0.8;
layout(location = 614) uniform float sphereRoughness = 0.2;
layout(location = 620) uniform vec3 laserColour = vec3(1.0, 0.1, 0.2);
layout(location = 621) uniform float laserWidth = 0.03;
layout(location = 622) uniform float laserIntensity = 6.0;
layout(location = 623) uniform vec3 laserOrigin = vec3(0.0, 2.0, -6.0);
layout(location = 43) uniform float laserLength = 40.0;
float laserDistance(vec3 p) {
    vec3 dir = length(cx.xyz) > 0.0 ? normalize(cx.xyz) : vec3(0.0, 0.0, -1.0);
    vec3 q = p - laserOrigin;
    float t = clamp(dot(q, dir), 0.0, laserLength);
    return length(q - dir * t) - laserWidth;
}
float sceneDistanceWith(vec3 p, out int material, bool extras);
float sceneDistance(vec3 p, out int material);
void sceneMaterial(vec3 p, int material, out vec3 albedo, out vec3 emission, out float roughness, out float metallic);
#include "scene/trace.glsl"
float sceneDistance(vec3 p, out int material) { return sceneDistanceWith(p, material, probeCapture < 0.5); }
float sceneDistanceWith(vec3 p, out int material, bool extras) {
    float d = p.y;
    material = 0;
    float s = min(length(p - sphereA), length(p - sphereB)) - sphereRadius;
    if (s < d) {
        d = s;
        material = 1;
    }
    if (extras) {
        float l = length(p - lightPosition) - lightRadius;
        if (l < d) {
            d = l;
            material = 2;
        }
        float b = laserDistance(p);
        if (b < d) {
            d = b;
            material = 3;
        }
    }
    return d;
}
void sceneMaterial(vec3 p, int material, out vec3 albedo, out vec3 emission, out float roughness, out float metallic) {
    vec2 cell = floor(p.xz / max(tileSize, 0.01));
    albedo = material == 0 ? groundColour * (0.7 + 0.3 * mod(cell.x + cell.y, 2.0)) : vec3(0.8);
    emission = material == 2 ? lightColour * lightIntensity : (material == 3 ? laserColour * laserIntensity : vec3(0.0));
    roughness = material == 1 ? sphereRoughness : groundRoughness;
    metallic = material == 1 ? sphereMetallic : 0.0;
}
