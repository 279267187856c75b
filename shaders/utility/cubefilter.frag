#include "common/interface.glsl"
#include "common/prelude.glsl"
// Cube-map filter: one face of a rougher cube map. Each texel integrates the
// source cube map around its direction with GGX-distributed samples (the
// reflection lobe seen head-on); every sample reads the source mip level
// whose texel matches the sample's solid angle, so even small sample counts
// give smooth results. In refilter mode the face gets a small blur of its
// own previous result, weighted by 1 / (1 + luminance) so single bright
// texels do not bloom into blotches.
in vec2 uv;
in vec2 clipXY;
layout(binding = 0, location = 940) uniform samplerCube source;
layout(location = 0) uniform float roughness;
layout(location = 2) uniform vec3 faceForward;
layout(location = 3) uniform vec3 faceUp;
layout(location = 10) uniform float sampleScale = 1.0;
layout(location = 20) uniform float refilter;
layout(location = 0) out vec4 fragColour;

vec2 hammersley(uint i, uint n) {
    return vec2((float(i) + 0.5) / float(n), float(bitfieldReverse(i)) * 2.3283064365386963e-10);
}

void main() {
    vec3 f = normalize(faceForward), r = normalize(cross(f, faceUp)), u = cross(r, f);
    vec3 n = normalize(f + r * clipXY.x + u * clipXY.y);
    vec3 t = normalize(cross(abs(n.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0), n));
    vec3 b = cross(n, t);
    vec3 sum = vec3(0.0);
    float wsum = 0.0;
    if (refilter > 0.5) {
        // 200 taps on a golden-angle spiral of about 2.5 texels.
        float radius = 5.0 * resolution.x;
        for (int i = 0; i < 200; ++i) {
            float k = (float(i) + 0.5) / 200.0;
            vec2 o = vec2(cos(float(i) * 2.39996323), sin(float(i) * 2.39996323)) * sqrt(k) * radius;
            vec3 c = textureLod(source, normalize(n + t * o.x + b * o.y), 0.0).rgb;
            float w = lumaWeight(c);
            sum += c * w;
            wsum += w;
        }
    } else {
        float rough = clamp(roughness, 0.1, 0.999);
        float a = rough * rough;
        float a2 = a * a;
        uint count = uint(max(2000.0 * sampleScale * (rough < 0.1001 ? 5.0 : 1.0), 1.0));
        float sourceSize = float(textureSize(source, 0).x);
        float texelSolidAngle = 4.0 * PI / (6.0 * sourceSize * sourceSize);
        float maxLod = log2(sourceSize);
        for (uint i = 0u; i < count; ++i) {
            vec2 xi = hammersley(i, count);
            float phi = TAU * xi.x;
            float cosTheta = sqrt((1.0 - xi.y) / (1.0 + (a2 - 1.0) * xi.y));
            float sinTheta = sqrt(max(1.0 - cosTheta * cosTheta, 0.0));
            vec3 h = t * (cos(phi) * sinTheta) + b * (sin(phi) * sinTheta) + n * cosTheta;
            vec3 l = reflect(-n, h);
            float w = dot(n, l);
            if (w > 0.0) {
                // pdf of l for a head-on view: D(h) / 4.
                float d = a2 / (PI * square(cosTheta * cosTheta * (a2 - 1.0) + 1.0));
                float sampleSolidAngle = 4.0 / (float(count) * d + 1e-6);
                float lod = clamp(0.5 * log2(sampleSolidAngle / texelSolidAngle) + 1.0, 0.0, maxLod);
                sum += textureLod(source, l, lod).rgb * w;
                wsum += w;
            }
        }
    }
    vec3 c = sum / max(wsum, 1e-6);
    fragColour = vec4(isNanOrInf(c.r + c.g + c.b) ? vec3(0.0) : c, 1.0);
}
