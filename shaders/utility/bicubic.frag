// B-spline bicubic magnification of a 1024 x 1024 texture; NaN shows yellow.
#include "common/interface.glsl"
in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2D source;
layout(location = 0) out vec4 fragColour;
vec4 weights(float t) {
    float t2 = t * t, t3 = t2 * t;
    return vec4(1.0 - 3.0 * t + 3.0 * t2 - t3, 4.0 - 6.0 * t2 + 3.0 * t3, 1.0 + 3.0 * t + 3.0 * t2 - 3.0 * t3, t3) / 6.0;
}
void main() {
    const float size = 1024.0;
    vec2 p = uv * size - 0.5;
    vec2 i = floor(p), f = p - i;
    vec4 wx = weights(f.x), wy = weights(f.y);
    // Four bilinear taps make the sixteen-texel kernel.
    vec2 g0 = vec2(wx.x + wx.y, wy.x + wy.y), g1 = vec2(wx.z + wx.w, wy.z + wy.w);
    vec2 h0 = (i - 1.0 + vec2(wx.y, wy.y) / g0 + 0.5) / size;
    vec2 h1 = (i + 1.0 + vec2(wx.w, wy.w) / g1 + 0.5) / size;
    vec4 c = g0.y * (g0.x * texture(source, h0) + g1.x * texture(source, vec2(h1.x, h0.y))) +
             g1.y * (g0.x * texture(source, vec2(h0.x, h1.y)) + g1.x * texture(source, h1));
    fragColour = any(isnan(c)) ? vec4(1.0, 1.0, 0.0, 1.0) : c;
}
