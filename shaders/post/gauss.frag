#include "common/interface.glsl"
#include "common/prelude.glsl"
// Separable Gaussian blur along a direction. Its width follows the
// picture's height, so that every size blurs alike: the radius counts
// texels of its level (the level a reduced pass stands for) in a picture
// 180 lines high, so 12 is 24 of them at 360 lines, where the show's look
// was set, and 72 at 1080.
in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2D source;
layout(location = 2) uniform vec2 direction = vec2(1.0, 0.0);
layout(location = 700) uniform float radius = 12.0;
layout(location = 1002) uniform float divisor = 1.0;
// A pass that computes its level at a reduced size (2: half the level's
// size) covers the same part of the picture with that many times fewer
// texels.
layout(location = 1003) uniform float reduction = 1.0;
layout(location = 0) out vec4 fragColour;
void main() {
    // The half-width in this target's texels, not rounded: the weights fall
    // to 0 at halfWidth + 1 whatever its fraction, so the blur's shape
    // changes smoothly with the size. The taps reach the last texel before
    // that.
    float halfWidth = max(radius * divisor / (180.0 * resolution.y * reduction), 0.0);
    int reach = int(ceil(halfWidth + 1.0)) - 1;
    vec2 stepUv = direction * resolution;
    // Every tap is uv moved by a constant, so all share uv's footprint: one
    // level of detail for the whole pass (0 when source and target match,
    // the size ratio's log2 when the pass reduces), uniform over the frame.
    float lod = log2(float(textureSize(source, 0).y) * resolution.y);
    // Gaussian-shaped weights (1 - x^2)^3 over the half-width: no exp per tap.
    float k = 1.0 / ((halfWidth + 1.0) * (halfWidth + 1.0));
    vec3 sum = textureLod(source, uv, lod).rgb;
    float wsum = 1.0;
    // Pairs of texels are fetched with one bilinear tap between them. The
    // loop's test comes at the end (prelude.glsl).
    int i = 1;
    do {
        if (i <= reach) {
            float a = 1.0 - k * float(i * i), b = 1.0 - k * float((i + 1) * (i + 1));
            float w0 = a * a * a;
            float w1 = i + 1 <= reach ? b * b * b : 0.0;
            float w = w0 + w1;
            float o = float(i) + w1 / w;
            sum += (textureLod(source, uv + stepUv * o, lod).rgb + textureLod(source, uv - stepUv * o, lod).rgb) * w;
            wsum += 2.0 * w;
        }
        i += 2;
    } while (i <= reach);
    vec3 c = sum / wsum;
    if (any(isnan(c)) || any(isinf(c))) c = vec3(0.0);
    fragColour = vec4(c, 1.0);
}
