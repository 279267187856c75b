// A screen-space sprite: size and position in pixels at 1080 lines.
#include "common/interface.glsl"
layout(location = 0) in vec4 vertexPosition;
layout(location = 102) uniform float spriteSize = 256.0;
layout(location = 103) uniform vec2 spritePosition = vec2(0.0);
out vec2 uv;
void main() {
    vec2 p = vertexPosition.xy * (720.0 / 1080.0) * spriteSize * resolution + spritePosition * resolution;
    gl_Position = vec4(p, 0.0, 1.0);
    uv = vec2(vertexPosition.x * 0.5 + 0.5, 0.5 - vertexPosition.y * 0.5);
}
