// Video scopes: additive points.
#include "common/interface.glsl"
in vec3 pointColour;
layout(location = 101) uniform float brightness = 0.05;
layout(location = 0) out vec4 fragColour;
void main() { fragColour = vec4(pointColour * brightness, 1.0); }
