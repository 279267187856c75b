#include "common/prelude.glsl"
// Particle splats: one point per particle, read from the state textures.
layout(binding = 0, location = 940) uniform sampler2D statePosition;
layout(binding = 1, location = 941) uniform sampler2D stateVelocity;
layout(binding = 2, location = 942) uniform sampler2D stateColour;
layout(binding = 4, location = 944) uniform sampler2D previousPosition;
layout(location = 1) uniform vec3 cameraPosition;
layout(location = 2) uniform vec3 cameraForward;
layout(location = 3) uniform vec3 cameraUp;
layout(location = 4) uniform mat4 projection;
layout(location = 5) uniform float emission = 1.0;
layout(location = 11) uniform vec3 previousCameraPosition;
layout(location = 12) uniform vec3 previousCameraForward;
layout(location = 13) uniform vec3 previousCameraUp;
layout(location = 100) uniform float stateSize = 256.0;
layout(location = 301) uniform vec3 tint = vec3(1.0);
layout(location = 303) uniform float lifetime = 4.0;
layout(location = 801) uniform float particleBrightness = 1.0;
out VertexData {
    vec4 clipNow;
    vec4 clipBefore;
    vec4 colour;
    float viewDistance;
} vertexOut;

vec4 project(vec3 p, vec3 position, vec3 forward, vec3 up) {
    vec3 f = normalize(forward), r = normalize(cross(f, up)), u = cross(r, f);
    vec3 d = p - position;
    return projection * vec4(dot(d, r), dot(d, u), -dot(d, f), 1.0);
}

void main() {
    int side = int(stateSize);
    ivec2 t = ivec2(gl_VertexID % side, gl_VertexID / side);
    vec4 pa = texelFetch(statePosition, t, 0);
    vec4 before = texelFetch(previousPosition, t, 0);
    vec4 c = texelFetch(stateColour, t, 0);
    vertexOut.clipNow = project(pa.xyz, cameraPosition, cameraForward, cameraUp);
    vertexOut.clipBefore = project(before.xyz, previousCameraPosition, previousCameraForward, previousCameraUp);
    float age = pa.w;
    float life = age >= 0.0 ? saturate(age / 0.2) * saturate((lifetime - age) / (0.3 * lifetime + 1e-3)) : 0.0;
    vertexOut.colour = vec4(c.rgb * tint * emission * particleBrightness, c.a * life);
    vertexOut.viewDistance = length(pa.xyz - cameraPosition);
    gl_Position = vertexOut.clipNow;
}
