// G-buffer material of the mesh programs: albedo and distance, normal and
// metallic, emission and roughness, and an empty fourth output, the same
// layout as a traced scene writes, so the scene's shading pass lights
// meshes and traced surfaces alike. Texture units: 0 base colour (red also
// bump height), 2 occlusion, 3 metal (blue) and roughness (green).
#include "scene/patterns.glsl"

in vec3 worldPosition;
in vec3 worldNormal;
in vec2 uv;
in float viewDistance;
layout(binding = 0, location = 940) uniform sampler2DArray baseColour;
layout(binding = 2, location = 942) uniform sampler2DArray occlusion;
layout(binding = 3, location = 943) uniform sampler2DArray metalRoughness;
layout(location = 20) uniform float debugView;
layout(location = 100) uniform float bump;
layout(location = 101) uniform vec3 tint = vec3(1.0);
layout(location = 102) uniform float roughness = 0.5;
layout(location = 103) uniform float metallic;
layout(location = 104) uniform vec3 emission;
layout(location = 105) uniform float emissionStrength;
layout(location = 106) uniform float uvScale = 1.0;
layout(location = 0) out vec4 outAlbedo;
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outEmission;
layout(location = 3) out vec4 outExtra;

// The program's emission (its emission colour and strength, or a pattern).
vec3 extraEmission();

void main() {
    vec2 t = uv * uvScale;
    vec3 albedo = pow(texture(baseColour, vec3(t, 0.0)).rgb, vec3(2.2)) * tint * texture(occlusion, vec3(t, 0.0)).r;
    vec3 n = normalize(worldNormal);
    if (bump > 0.0) {
        float h = texture(baseColour, vec3(t, 0.0)).r;
        n = normalize(n - bump * vec3(dFdx(h), dFdy(h), 0.0) * 10.0);
    }
    vec2 mr = texture(metalRoughness, vec3(t, 0.0)).bg;
    // The texture sets the material; the parameters shift it (0.5 roughness
    // keeps the texture's, metallic adds).
    float m = clamp(mr.x + metallic, 0.0, 1.0);
    float r = clamp(mr.y * 2.0 * roughness, 0.03, 1.0);
    outAlbedo = vec4(albedo, viewDistance);
    outNormal = vec4(n, m);
    outEmission = vec4(extraEmission(), r);
    outExtra = vec4(0.0);
}
