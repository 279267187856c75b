#include "common/prelude.glsl"
#include "common/extras.glsl"
// Scene: a tiled ground plane.
layout(location = 50) uniform vec3 probeBox;
layout(location = 402) uniform float groundMetallic;
layout(location = 403) uniform float tileSize = 2.0;
float sceneDistance(vec3 p, out int material) {
    material = 0;
    return p.y;
}
void sceneMaterial(vec3 p, int material, out vec3 albedo, out vec3 emission, out float roughness, out float metallic);
#include "scene/trace.glsl"
void sceneMaterial(vec3 p, int material, out vec3 albedo, out vec3 emission, out float roughness, out float metallic) {
    vec2 cell = floor(p.xz / max(tileSize, 0.01));
    float checker = mod(cell.x + cell.y, 2.0);
    albedo = groundColour * (0.7 + 0.3 * checker);
    emission = vec3(0.0);
    roughness = groundRoughness;
    metallic = groundMetallic;
}
