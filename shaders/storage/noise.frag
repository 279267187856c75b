#include "common/interface.glsl"
#include "common/storage.glsl"
#include "common/prelude.glsl"
// Three-octave value-noise image.
in vec2 uv;
layout(location = 0) out vec4 fragColour;
void main() {
    vec2 p = uv * im(0);
    float n = gridNoise(p) * 0.57 + gridNoise(p * 2.0 + 5.0) * 0.29 + gridNoise(p * 4.0 + 11.0) * 0.14;
    fragColour = vec4(vec3(n), 1.0);
}
