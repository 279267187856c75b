// Full-screen pass: the rectangle's corners arrive in attribute 0.
#include "common/interface.glsl"
layout(location = 0) in vec4 vertexPosition;
out vec2 uv;
out vec2 clipXY;
void main() {
    gl_Position = vertexPosition;
    uv = vertexPosition.xy * 0.5 + 0.5;
    clipXY = vertexPosition.xy;
}
