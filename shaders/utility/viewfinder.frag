// Viewfinder overlays: a posterised, scratched look; a rule-of-thirds frame;
// an alpha overlay of unit 1.
#include "common/interface.glsl"
in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2D source;
layout(binding = 1, location = 941) uniform sampler2D overlay;
layout(location = 0) uniform float time;
layout(location = 1) uniform float posterize;
layout(location = 2) uniform float thirds;
layout(location = 3) uniform float overlayOn;
layout(location = 0) out vec4 fragColour;
float hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }
void main() {
    vec4 c = texture(source, uv);
    if (posterize > 0.5) {
        c.rgb = floor(c.rgb * 6.0 + 0.5) / 6.0;
        float column = floor(uv.x * 90.0);
        float scratch = step(0.985, hash(vec2(column, floor(time * 24.0)))) * step(0.3, hash(vec2(floor(uv.y * 40.0), column)));
        c.rgb = mix(c.rgb, vec3(0.9), scratch * 0.5);
    }
    if (thirds > 0.5) {
        vec2 px = uv / resolution;
        vec2 line = abs(fract(uv * 3.0 + 0.5) - 0.5) / (3.0 * resolution);
        float on = step(min(line.x, line.y), 0.75) * step(2.0, min(min(px.x, px.y), 1e9));
        c.rgb = mix(c.rgb, vec3(1.0), on * 0.5);
    }
    if (overlayOn > 0.5) {
        vec4 o = texture(overlay, uv);
        c.rgb = mix(c.rgb, o.rgb, o.a);
    }
    fragColour = c;
}
