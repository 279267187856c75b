#include "common/interface.glsl"
#include "common/prelude.glsl"
// Particle state reset: copies the previous state, or scatters the particles
// pseudo-randomly when the reset flag is set.
in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2D statePosition;
layout(binding = 1, location = 941) uniform sampler2D stateVelocity;
layout(binding = 2, location = 942) uniform sampler2D stateColour;
#include "common/camera.glsl"
layout(location = 100) uniform float stateSize = 256.0;
layout(location = 200) uniform float resetFlag;
layout(location = 0) out vec4 outPosition;
layout(location = 1) out vec4 outVelocity;
layout(location = 2) out vec4 outColour;
void main() {
    ivec2 t = ivec2(gl_FragCoord.xy);
    if (resetFlag < 0.5) {
        outPosition = texelFetch(statePosition, t, 0);
        outVelocity = texelFetch(stateVelocity, t, 0);
        outColour = texelFetch(stateColour, t, 0);
        return;
    }
    vec3 r = vec3(cellNoise(ivec3(t, 1)), cellNoise(ivec3(t, 2)), cellNoise(ivec3(t, 3)));
    outPosition = vec4(r * vec3(20.0, 8.0, 20.0) + vec3(0.0, 4.0, -6.0), (cellNoise(ivec3(t, 4)) + 0.5) * 4.0);
    outVelocity = vec4(cellNoise(ivec3(t, 5)), cellNoise(ivec3(t, 6)) + 0.3, cellNoise(ivec3(t, 7)), 0.0) * 0.2;
    outColour = vec4(hueRamp(cellNoise(ivec3(t, 8)) * 0.2 + 0.08, 0.5, 1.0), 0.4);
}
