// Crossfade of two adjacent layers of the array texture on unit 0, tinted.
#include "common/interface.glsl"
in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2DArray image;
layout(location = 101) uniform float layerPosition;
layout(location = 104) uniform vec4 tint = vec4(1.0);
layout(location = 0) out vec4 fragColour;
void main() {
    float l = floor(layerPosition);
    vec4 a = texture(image, vec3(uv, l));
    vec4 b = texture(image, vec3(uv, l + 1.0));
    fragColour = mix(a, b, layerPosition - l) * tint;
}
