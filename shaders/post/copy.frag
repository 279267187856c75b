// Copy of unit 0; a NaN becomes opaque yellow so it cannot hide.
#include "common/interface.glsl"
in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2D source;
layout(location = 0) out vec4 fragColour;
void main() {
    vec4 c = texture(source, uv);
    bool bad = any(isnan(c));
    fragColour = bad ? vec4(1.0, 1.0, 0.0, 1.0) : c;
}
