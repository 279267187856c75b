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
    // Taps across the whole width, each the mean of a square of the
    // source a 90th of the picture's height on a side (a texel of level 2
    // at 360 lines), so that what a tap finds above 1, and so the streak,
    // is nearly the same at every size: one tap per such square along the
    // line, at most 321, each one bilinear read at the square's middle:
    // from 360 lines on of level 2, whose texels are a half (720 lines) or
    // a third (1080) of a square across, on a smaller picture of level 0.
    const int maxTaps = 321;
    int height = textureSize(source, 0).y;
    int level = height >= 360 ? 2 : 0;
    vec2 levelSize = vec2(textureSize(source, level));
    float side = levelSize.y / 90.0;  // texels of the level across a square
    int halfTaps = min(int(levelSize.x / side) / 2, maxTaps / 2);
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
            vec3 s = textureLod(source, vec2(x0 + x, uv.y), float(level)).rgb;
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
