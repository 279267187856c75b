// Moves the picture right by a number of pixels; black fills the left edge.
#include "common/interface.glsl"
in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2D source;
layout(location = 1) uniform float pixels = 5.0;
layout(location = 0) out vec4 fragColour;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy) - ivec2(int(pixels), 0);
    fragColour = p.x < 0 ? vec4(0.0, 0.0, 0.0, 1.0) : texelFetch(source, p, 0);
}
