// Full-screen pass snapped to the exact quad.
#include "common/interface.glsl"
layout(location = 0) in vec4 vertexPosition;
out vec2 uv;
void main() {
    vec2 s = sign(vertexPosition.xy);
    gl_Position = vec4(s, 0.0, 1.0);
    uv = s * 0.5 + 0.5;
}
