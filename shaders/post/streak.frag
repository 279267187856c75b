#include "common/prelude.glsl"
// Anamorphic streak: a long triangle-weighted horizontal blur of the bright
// parts of unit 1. Its mirrored copy is this blur read at the mirrored place
// (the taps lie evenly on both sides), which the composite does: each pixel
// here reads one side only.
in vec2 uv;
layout(binding = 1, location = 941) uniform sampler2D source;
layout(location = 809) uniform float strength;
layout(location = 0) out vec4 fragColour;
void main() {
    // Off (black) at strength 0: a loop of no iterations, its test at the
    // end, as the rasteriser runs both sides of an if (prelude.glsl).
    bool off = abs(strength) < 1e-4;
    // Taps across the whole width, read from the source's mip chain at
    // level 2 so that each tap covers its share of the line: one tap per
    // texel of that level, at most 321 (from a picture 1280 wide on, where
    // the level has 320 texels).
    const int maxTaps = 321;
    int halfTaps = min(textureSize(source, 2).x / 2, maxTaps / 2);
    vec3 sum = vec3(0.0);
    float wsum = 0.0;
    int n = off ? 0 : 2 * halfTaps + 1;
    int i = 0;
    do {
        if (i < n) {
            float t = float(i - halfTaps) / float(halfTaps);
            float w = 1.0 - abs(t);
            float x = t * 0.5;
            vec3 s = textureLod(source, vec2(uv.x + x, uv.y), 2.0).rgb;
            sum += max(s - 1.0, 0.0) * w * w;
            wsum += w;
        }
    } while (++i < n);
    fragColour = off ? vec4(0.0, 0.0, 0.0, 1.0) : vec4(sum / wsum * 6.0 * vec3(0.6, 0.8, 1.2), 1.0);
}
