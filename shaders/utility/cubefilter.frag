#include "common/prelude.glsl"
#include "common/extras.glsl"
// Cube-map filter: one face of a rougher cube map, GGX-weighted samples of
// the source cube map around each texel's direction; in refilter mode a
// luminance-weighted blur.
in vec2 uv;
in vec2 clipXY;
layout(binding = 0, location = 940) uniform samplerCube source;
layout(location = 0) uniform float roughness;
layout(location = 2) uniform vec3 faceForward;
layout(location = 3) uniform vec3 faceUp;
layout(location = 10) uniform float sampleScale = 1.0;
layout(location = 20) uniform float refilter;
layout(location = 1000) uniform vec2 resolution;
layout(location = 0) out vec4 fragColour;
void main() {
    vec3 f = normalize(faceForward), r = normalize(cross(f, faceUp)), u = cross(r, f);
    vec3 n = normalize(f + r * clipXY.x + u * clipXY.y);
    vec3 t = normalize(cross(abs(n.y) < 0.99 ? vec3(0, 1, 0) : vec3(1, 0, 0), n));
    vec3 b = cross(n, t);
    vec3 sum = vec3(0.0);
    float wsum = 0.0;
    if (refilter > 0.5) {
        for (int i = 0; i < 200; ++i) {
            vec2 h = halton[i & 63] * (1.0 + float(i >> 6) * 0.1);
            vec3 d = normalize(n + (t * h.x + b * h.y) * 0.08);
            vec3 c = textureLod(source, d, 0.0).rgb;
            float w = lumaWeight(c);
            sum += c * w;
            wsum += w;
        }
    } else {
        float a = square(clamp(roughness, 0.1, 0.999));
        int count = int(min(2000.0 * sampleScale * (roughness <= 0.1 ? 5.0 : 1.0), 10000.0));
        for (int i = 0; i < count; ++i) {
            vec2 xi = halton[i & 63] * 0.5 + 0.5;
            xi = fract(xi + vec2(float(i >> 6) * 0.618034, float(i >> 6) * 0.754878));
            float phi = TAU * xi.x;
            float cosTheta = sqrt((1.0 - xi.y) / (1.0 + (a * a - 1.0) * xi.y));
            float sinTheta = sqrt(1.0 - cosTheta * cosTheta);
            vec3 h = t * cos(phi) * sinTheta + b * sin(phi) * sinTheta + n * cosTheta;
            vec3 l = reflect(-n, h);
            float w = dot(n, l);
            if (w > 0.0) {
                sum += textureLod(source, l, 0.0).rgb * w;
                wsum += w;
            }
        }
    }
    fragColour = vec4(sum / max(wsum, 1e-6), 1.0);
}
