// A rectangle given in 0..1.
#include "common/interface.glsl"
layout(location = 0) in vec4 vertexPosition;
out vec2 uv;
void main() {
    gl_Position = vec4(vertexPosition.xy * 2.0 - 1.0, 0.0, 1.0);
    uv = vertexPosition.xy;
}
