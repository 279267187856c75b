#include "common/interface.glsl"
#include "common/storage.glsl"
// Unit 0 sampled at scaled coordinates.
in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2D source;
layout(location = 0) out vec4 fragColour;
void main() { fragColour = texture(source, (uv - 0.5) * vec2(im(0), im(1)) + 0.5); }
