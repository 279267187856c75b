// Lens dust: smudges of noise and a scatter of faint rings.
#include "common/interface.glsl"
#include "common/prelude.glsl"
in vec2 uv;
layout(location = 0) out vec4 fragColour;

void main() {
    vec2 p = vec2(uv.x * resolution.y / resolution.x, uv.y);
    float smudge = 0.0, a = 0.5;
    vec2 q = p * 4.0;
    for (int i = 0; i < 5; ++i) {
        smudge += gridNoise(q) * a;
        q = q * 2.03 + 17.0;
        a *= 0.5;
    }
    smudge = smoothstep(0.45, 0.9, smudge);
    float rings = 0.0;
    for (int layer = 0; layer < 3; ++layer) {
        float cells = 5.0 + 4.0 * float(layer);
        vec2 g = p * cells + float(layer) * 3.7;
        vec2 c = floor(g);
        vec2 centre = c + 0.2 + 0.6 * vec2(gridHash(c + 1.3), gridHash(c + 7.1));
        float r = 0.1 + 0.25 * gridHash(c + 3.9);
        float d = length(g - centre);
        float on = step(0.45, gridHash(c + 11.0));
        rings += on * (smoothstep(r, r * 0.85, d) * 0.5 + smoothstep(0.04, 0.0, abs(d - r * 0.9)) * 0.8);
    }
    float v = clamp(smudge * 0.8 + rings * 0.5, 0.0, 1.0);
    fragColour = vec4(v, v, v, 1.0);
}
