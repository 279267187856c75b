#include "common/prelude.glsl"
// Blur along the radius that grows towards the picture border: the mean of
// eight samples spread evenly from the pixel outwards.
in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2D source;
layout(location = 3) uniform float strength;
layout(location = 0) out vec4 fragColour;
void main() {
    // One to one with the source: the pixel's own texel, and the taps at
    // level 0, given explicitly.
    vec4 base = texelFetch(source, ivec2(gl_FragCoord.xy), 0);
    // At strength 0 the input passes through; the taps are a loop of no
    // iterations then, its test at the end (the rasteriser runs both sides
    // of an if, prelude.glsl).
    bool pass = strength == 0.0;
    vec2 d = uv - 0.5;
    float amount = strength * 0.08 * dot(d, d) * 4.0;
    // Samples close together are read in groups, one bilinear tap at each
    // group's centre: where a group spreads over less than a texel, the
    // filter is nearly linear across it. Over most of the picture the eight
    // samples lie within a texel and one tap reads them; towards the
    // corners, as the blur grows, two taps read four each, or four read
    // pairs (a pixel and a half apart at 640 columns at the strongest the
    // show sets). The loop runs as many times as the pixel of its block
    // with the most groups needs.
    vec3 sum = vec3(0.0);
    float reach = length(d * amount * vec2(textureSize(source, 0)));  // first sample to last, in texels
    int groups = reach <= 1.0 ? 1 : (reach <= 7.0 / 3.0 ? 2 : 4);
    int taps = pass ? 0 : groups;
    float size = 8.0 / float(groups);
    int i = 0;
    do {
        if (i < taps) sum += textureLod(source, uv - d * amount * (float(i) * size + (size - 1.0) * 0.5) / 7.0, 0.0).rgb;
    } while (++i < taps);
    fragColour = pass ? base : vec4(sum / float(groups), base.a);
}
