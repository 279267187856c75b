#include "common/interface.glsl"
#include "common/prelude.glsl"
// Particle state generator: half of the particles on a front plane, half on
// a back plane, coloured by a layer of the array texture on unit 30, with a
// few bright sparkles.
layout(location = 0) in vec2 clipXY;
layout(location = 1) in vec2 uv;
layout(binding = 30, location = 970) uniform sampler2DArray image;
#include "common/camera.glsl"
layout(location = 301) uniform vec3 tint = vec3(1.0);
layout(location = 333) uniform float sparkleIntensity = 4.0;
layout(location = 334) uniform float spread = 6.0;
layout(location = 335) uniform float jitter = 0.2;
layout(location = 520) uniform float frontPlane = -2.0;
layout(location = 521) uniform float backPlane = -12.0;
layout(location = 522) uniform vec3 sparkleColour = vec3(1.0);
layout(location = 530) uniform float imageLayer;
layout(location = 531) uniform float sparkleAmount = 0.02;
layout(location = 550) uniform vec3 fogColour;
layout(location = 0) out vec4 outPosition;
layout(location = 1) out vec4 outVelocity;
layout(location = 2) out vec4 outColour;
void main() {
    ivec2 t = ivec2(gl_FragCoord.xy);
    bool back = (t.y & 1) == 1;
    vec2 planeUv = vec2(uv.x, fract(uv.y * 2.0));
    vec3 r = cellNoise3(ivec3(t, 11));
    float z = (back ? backPlane : frontPlane) + (r.z - 0.5) * 2.0 * jitter;
    // Each particle strays from its lattice point by up to a few cells, so
    // the planes read as dust, not as a grid.
    vec3 q = cellNoise3(ivec3(t, 23));
    vec2 cell = vec2(abs(dFdx(uv.x)), abs(dFdy(uv.y)) * 2.0);
    vec2 stray = (q.xy - 0.5) * 6.0 * cell;
    vec3 p = vec3((planeUv + stray - 0.5) * 2.0 * spread * vec2(16.0 / 9.0, 1.0), z);
    p = cameraPosition + vec3(p.xy, 0.0) + normalize(cameraForward) * -z;
    vec4 c = texture(image, vec3(planeUv, imageLayer));
    c.rgb = mix(c.rgb, fogColour, back ? 0.3 : 0.0) * tint;
    if (r.x < sparkleAmount) c = vec4(sparkleColour * sparkleIntensity, 1.0);
    outPosition = vec4(p, 1.0);
    outVelocity = vec4(0.0);
    outColour = vec4(c.rgb, c.a * 0.5);
}
