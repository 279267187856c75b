#include "common/interface.glsl"
#include "common/prelude.glsl"
// Anamorphic streak: a long triangle-weighted horizontal blur of the bright
// parts of unit 1. Its mirrored copy is this blur read at the mirrored place
// (the taps lie evenly on both sides), which the composite does: each pixel
// here reads one side only.
//
// The streak's target is small (a sixth of the picture), a few of the
// rasteriser's tiles, which few of its threads can share. So the taps are
// summed in two builds (the streak's node draws both, StreakNode): the
// first (SCENE_PASS 0) into a target as many times as wide as there are
// parts, where each copy of the streak sums its own share of every pixel's
// taps; the second adds up a pixel's shares.
in vec2 uv;
layout(location = 0) out vec4 fragColour;

#if SCENE_PASS == 0
layout(binding = 1, location = 941) uniform sampler2D source;
layout(location = 809) uniform float strength;
// How many copies of the streak lie side by side in the target drawn into.
layout(location = 1005) uniform int parts = 1;
void main() {
    // Off (black) at strength 0: a loop of no iterations, its test at the
    // end, as the rasteriser runs both sides of an if (prelude.glsl).
    bool off = abs(strength) < 1e-4;
    // Which share of the taps this copy sums, and where in the streak the
    // pixel lies.
    float across = uv.x * float(parts);
    int part = clamp(int(across), 0, parts - 1);
    float x0 = across - float(part);
    // Taps across the whole width, read from the source's mip chain at
    // level 2 so that each tap covers its share of the line: one tap per
    // texel of that level, at most 321 (from a picture 1280 wide on, where
    // the level has 320 texels).
    const int maxTaps = 321;
    int halfTaps = min(textureSize(source, 2).x / 2, maxTaps / 2);
    int taps = 2 * halfTaps + 1;
    vec3 sum = vec3(0.0);
    float wsum = 0.0;
    int first = taps * part / parts;
    int n = off ? first : taps * (part + 1) / parts;
    int i = first;
    do {
        if (i < n) {
            float t = float(i - halfTaps) / float(halfTaps);
            float w = 1.0 - abs(t);
            float x = t * 0.5;
            vec3 s = textureLod(source, vec2(x0 + x, uv.y), 2.0).rgb;
            sum += max(s - 1.0, 0.0) * w * w;
            wsum += w;
        }
    } while (++i < n);
    // The share's mean and its weight: a mean keeps within the range of
    // the light it sums, as the target's halves need. Off: no light, and a
    // weight, so that the shares add up to black.
    fragColour = off ? vec4(0.0, 0.0, 0.0, 1.0) : vec4(sum / max(wsum, 1e-6), wsum);
}
#else
// The shares, side by side: the pixel's own in each copy.
layout(binding = 2, location = 942) uniform sampler2D shares;
layout(location = 1005) uniform int parts = 1;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    int width = textureSize(shares, 0).x / parts;
    vec4 total = vec4(0.0);
    for (int k = 0; k < parts; ++k) {
        vec4 share = texelFetch(shares, ivec2(p.x + k * width, p.y), 0);
        total += vec4(share.rgb * share.a, share.a);
    }
    fragColour = vec4(total.rgb / max(total.a, 1e-6) * 6.0 * vec3(0.6, 0.8, 1.2), 1.0);
}
#endif
