// One point per texel of the texture on unit 0.
#include "common/interface.glsl"
layout(binding = 0, location = 940) uniform sampler2D source;
layout(location = 100) uniform float pointCount = 0.0;
out vec4 texel;
out vec2 texelUv;
void main() {
    ivec2 size = textureSize(source, 0);
    ivec2 t = ivec2(gl_VertexID % size.x, gl_VertexID / size.x);
    texelUv = (vec2(t) + 0.5) / vec2(size);
    texel = texelFetch(source, t, 0) * step(float(gl_VertexID), pointCount);
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
