#include "common/interface.glsl"
#include "common/storage.glsl"
// Three-octave value-noise image.
in vec2 uv;
layout(location = 0) out vec4 fragColour;
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float noise(vec2 p) {
    vec2 c = floor(p), f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(c), hash(c + vec2(1, 0)), f.x), mix(hash(c + vec2(0, 1)), hash(c + vec2(1, 1)), f.x), f.y);
}
void main() {
    vec2 p = uv * im(0);
    float n = noise(p) * 0.57 + noise(p * 2.0 + 5.0) * 0.29 + noise(p * 4.0 + 11.0) * 0.14;
    fragColour = vec4(vec3(n), 1.0);
}
