#include "common/interface.glsl"
#include "common/prelude.glsl"
// Bokeh sparkles: layers of pseudo-random soft discs, each lit by the
// mirrored bright image at its centre.
in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2D blurWide;
layout(binding = 1, location = 941) uniform sampler2D blurMid;
layout(location = 800) uniform float threshold = 1.0;
layout(location = 801) uniform vec3 discTint = vec3(1.0);
layout(location = 802) uniform float layers = 4.0;
layout(location = 0) out vec4 fragColour;
void main() {
    float aspect = resolution.y / resolution.x;
    vec3 sum = vec3(0.0);
    int n = int(clamp(layers, 0.0, 8.0));
    // The loop's test comes at the end (prelude.glsl).
    int layer = 0;
    do {
        if (layer < n) {
            float cells = 6.0 + 5.0 * float(layer);
            vec2 p = vec2(uv.x / aspect, uv.y) * cells;
            vec2 cell = floor(p);
            vec3 r = cellNoise3(ivec3(ivec2(cell), layer * 31 + 7));
            vec2 centre = cell + 0.25 + 0.5 * r.xy;
            float radius = 0.12 + 0.25 * r.z;
            float d = length(p - centre);
            // The soft edge is at least 1.5 % of the picture's height wide
            // (a texel and more of this target at 360 lines), so that the
            // small discs are soft spots rather than blocks of texels.
            float edge = max(radius * 0.2, 0.015 * cells);
            float disc = smoothstep(radius, radius - edge, d) * (0.6 + 0.4 * smoothstep(0.0, radius, d));
            vec2 source = 1.0 - vec2(centre.x / cells * aspect, centre.y / cells);
            vec3 light = max(texture(blurWide, source).rgb * 0.5 + texture(blurMid, source).rgb * 0.5 - threshold, 0.0);
            sum += disc * light * hueRamp(r.x * 0.3 + 0.5, 0.25, 1.0);
        }
    } while (++layer < n);
    fragColour = vec4(sum * discTint, 1.0);
}
