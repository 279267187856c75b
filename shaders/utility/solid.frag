// A solid colour.
#include "common/interface.glsl"
in vec2 uv;
layout(location = 1) uniform vec4 colour = vec4(1.0, 0.0, 0.0, 0.5);
layout(location = 0) out vec4 fragColour;
void main() { fragColour = colour; }
