#include "common/interface.glsl"
#include "common/prelude.glsl"
// Blur along the radius that grows towards the picture border: the mean of
// eight samples spread evenly from the pixel outwards (SCENE_PASS 0). The
// second build makes level 2 of the result's mip chain from level 0, the
// only level below 0 that its readers take (EdgeBlurNode).
in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2D source;
layout(location = 0) out vec4 fragColour;

#if SCENE_PASS == 0
layout(location = 3) uniform float strength;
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
#else
// Level 2 as two halvings make it, each texel of a level the filtered read
// of the level above at the texel's centre (the two bilinear reads of the
// halvings in one: four reads of level 0, weighed as the read of level 1
// weighs the texels it takes). The source is bound with level 0 alone.
ivec2 halved(ivec2 size) { return max(size / 2, ivec2(1)); }
void main() {
    ivec2 size0 = textureSize(source, 0), size1 = halved(size0), size2 = halved(size1);
    vec2 ratio1 = vec2(size0) / vec2(size1), ratio2 = vec2(size1) / vec2(size2);
    // The level 1 texels the read of level 1 takes, and their weights.
    vec2 centre = gl_FragCoord.xy * ratio2 - 0.5;
    vec2 first = floor(centre), f = centre - first;
    ivec2 low = ivec2(first), high = min(low + 1, size1 - 1);
    // Each of those texels: the read of level 0 at its centre.
    vec2 lowAt = (vec2(low) + 0.5) * ratio1 / vec2(size0), highAt = (vec2(high) + 0.5) * ratio1 / vec2(size0);
    vec4 c = textureLod(source, lowAt, 0.0) * ((1.0 - f.x) * (1.0 - f.y)) +
             textureLod(source, vec2(highAt.x, lowAt.y), 0.0) * (f.x * (1.0 - f.y)) +
             textureLod(source, vec2(lowAt.x, highAt.y), 0.0) * ((1.0 - f.x) * f.y) +
             textureLod(source, highAt, 0.0) * (f.x * f.y);
    fragColour = c;
}
#endif
