#include "common/interface.glsl"
#include "common/storage.glsl"
// Gaussian blur with radius and tint from the storage block.
in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2D source;
layout(location = 0) out vec4 fragColour;
void main() {
    float radius = im(0);
    vec3 tint = vec3(im(1), im(2), im(3));
    vec3 sum = vec3(0.0);
    float wsum = 0.0;
    for (int y = -3; y <= 3; ++y) {
        for (int x = -3; x <= 3; ++x) {
            float w = exp(-float(x * x + y * y) / 4.5);
            sum += texture(source, uv + vec2(x, y) * radius * resolution / 3.0).rgb * w;
            wsum += w;
        }
    }
    fragColour = vec4(sum / wsum * tint, 1.0);
}
