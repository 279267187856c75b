#include "common/interface.glsl"
#include "common/prelude.glsl"
// Light shafts: the sky seen around the scene, blurred towards the sun.
in vec2 uv;
layout(binding = 1, location = 941) uniform sampler2D scene;
#include "common/camera.glsl"
layout(location = 4) uniform float fov;
layout(location = 10) uniform mat4 projection;
layout(location = 100) uniform float sunAzimuth;
layout(location = 101) uniform float sunElevation;
layout(location = 102) uniform float sunSize = 1.0;
layout(location = 103) uniform vec3 sunColour = vec3(1.0);
layout(location = 104) uniform vec3 skyColour;
layout(location = 823) uniform float shaftLength;
layout(location = 825) uniform float decay;
layout(location = 826) uniform float strength;
layout(location = 827) uniform float samples;
layout(location = 0) out vec4 fragColour;
void main() {
    float az = radians(sunAzimuth), el = radians(sunElevation);
    vec3 d = vec3(cos(el) * sin(az), sin(el), -cos(el) * cos(az));
    vec3 f = normalize(cameraForward), r = normalize(cross(f, cameraUp)), u = cross(r, f);
    vec4 p = projection * vec4(dot(d, r), dot(d, u), -dot(d, f), 0.0);
    // Off, or the sun behind the camera: black, with the samples a loop of no
    // iterations, its test at the end (the rasteriser runs both sides of an
    // if, prelude.glsl). The engine makes the same tests and clears the pass
    // rather than drawing it while they hold (updatePostUniforms): a change
    // to them belongs in both places.
    bool off = samples <= 1.0 || strength <= 0.0 || p.w <= 0.0;
    vec2 sunUv = p.xy / p.w * 0.5 + 0.5;
    int n = off ? 0 : int(min(samples, 128.0));
    vec2 stepUv = (sunUv - uv) * shaftLength / float(n);
    vec2 q = uv;
    float weight = 1.0;
    vec3 sum = vec3(0.0);
    int i = 0;
    do {
        if (i < n) {
            vec4 s = textureLod(scene, q, 2.0);
            float sky = step(1000.0, s.a);
            vec2 delta = (q - sunUv) * vec2(16.0 / 9.0, 1.0);
            float disc = exp(-dot(delta, delta) * 20.0 / max(sunSize, 0.05));
            sum += sky * (disc + 0.15) * weight;
            weight *= decay;
            q += stepUv;
        }
    } while (++i < n);
    fragColour = off ? vec4(0.0, 0.0, 0.0, 1.0) : vec4(sum / float(n) * sunColour * 2.0, 1.0);
}
