#include "common/interface.glsl"
#include "common/prelude.glsl"
// Lens ghosts: five mirrored, scaled copies of what lies above 1.0 in two
// blur levels, tinted along a rainbow, a halo ring, and a horizontal flare.
// The flare is the same along a row: the first build (SCENE_PASS 0) sums it
// into a target one pixel wide, the second draws the ghosts and adds the
// row's flare (the ghosts' node draws both, GhostsNode).
in vec2 uv;
layout(binding = 1, location = 941) uniform sampler2D blurFine;
layout(binding = 2, location = 942) uniform sampler2D blurMid;
layout(binding = 3, location = 943) uniform sampler2D blurWide;
layout(binding = 4, location = 944) uniform sampler2D flareRows;
layout(location = 0) out vec4 fragColour;

#if SCENE_PASS == 0
// Flare: 40 taps along the line through the picture's height. Only the
// hottest light (above 3 in the fine blur: a sun, a beam's core) makes it,
// so that a large lit shape does not lay a band of haze across the sky.
void main() {
    vec3 flare = vec3(0.0);
    for (int i = 0; i < 40; ++i) {
        float x = (float(i) + 0.5) / 40.0;
        flare += max(texture(blurFine, vec2(x, uv.y)).rgb - 3.0, 0.0);
    }
    fragColour = vec4(flare / 40.0 * vec3(0.4, 0.6, 1.0) * 0.5, 1.0);
}
#else

vec3 bright(vec2 p) {
    vec3 c = texture(blurMid, p).rgb * 0.6 + texture(blurWide, p).rgb * 0.4;
    return max(c - 1.0, 0.0);
}

void main() {
    vec2 centred = uv - 0.5;
    vec3 sum = vec3(0.0);
    const float scales[5] = float[5](-0.35, -0.8, 0.5, -1.35, 1.6);
    for (int i = 0; i < 5; ++i) {
        vec2 p = 0.5 + centred * scales[i];
        float fade = 1.0 - smoothstep(0.3, 0.5, length(p - 0.5));
        sum += bright(p) * hueRamp(float(i) / 5.0 + 0.1, 0.55, 1.0) * fade * 0.35;
    }
    // Halo: a ring at a fixed distance from the centre, towards the light.
    vec2 haloDir = normalize(centred + 1e-5) * 0.42;
    float haloFade = smoothstep(0.0, 0.35, length(centred)) * (1.0 - smoothstep(0.35, 0.7, length(centred)));
    sum += bright(uv - haloDir) * haloFade * vec3(0.7, 0.8, 1.0) * 0.25;
    // The flare of this row, summed by the first build.
    sum += texelFetch(flareRows, ivec2(0, int(gl_FragCoord.y)), 0).rgb;
    fragColour = vec4(sum, 1.0);
}
#endif
