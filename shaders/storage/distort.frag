#include "common/interface.glsl"
#include "common/prelude.glsl"
#include "common/storage.glsl"
// Noise-driven distortion of unit 0.
in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2D source;
layout(location = 0) out vec4 fragColour;
void main() {
    vec3 p = vec3(uv * im(0), im(1));
    vec2 offset = (vec2(valueNoise3(p), valueNoise3(p + 7.3)) - 0.5) * im(2);
    fragColour = texture(source, uv + offset);
}
