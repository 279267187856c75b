#include "common/interface.glsl"
#include "common/prelude.glsl"
// The scene's last pass: the stair steps along its shapes' edges are
// smoothed (edge_smoothing.glsl), then the despeckle: a pixel may not
// exceed the weighted mean of its four diagonal neighbours once the
// brightest one (level 2) or two (level 3) are left out.
// The sky (a distance of 1000 or more in alpha) is left as it is by the
// despeckle: it has no stray bright pixels, and its stars and beams are a
// pixel or two wide at any size, which the filter would dim more the
// smaller the picture.
layout(binding = 0, location = 940) uniform sampler2D source;
#include "scene/edge_smoothing.glsl"
layout(location = 10) uniform float level;
layout(location = 0) out vec4 fragColour;
// The source maps one to one onto the target and every read lies on a
// texel: read texel by texel (at level 0: the scene graph lends the
// source's texture, which may carry another pass's mip chain). Beyond the border the source mirrors, which for a neighbour
// one texel out is the border texel itself.
void main() {
    ivec2 texel = ivec2(gl_FragCoord.xy);
    ivec2 last = textureSize(source, 0) - 1;
    vec4 c = texelFetch(source, texel, 0);
    vec3 n[4];
    n[0] = texelFetch(source, clamp(texel + ivec2(-1, -1), ivec2(0), last), 0).rgb;
    n[1] = texelFetch(source, clamp(texel + ivec2(1, -1), ivec2(0), last), 0).rgb;
    n[2] = texelFetch(source, clamp(texel + ivec2(-1, 1), ivec2(0), last), 0).rgb;
    n[3] = texelFetch(source, clamp(texel + ivec2(1, 1), ivec2(0), last), 0).rgb;
    vec3 result = smoothEdges(source, texel, c, n);
    // Below level 1 the pixel passes through the despeckle. (The filter
    // costs the same either way: as a loop of one iteration or none it would
    // cost twice or once, see prelude.glsl.)
    if (level >= 1.0) {
        float l[4];
        for (int i = 0; i < 4; ++i) l[i] = luminance(n[i]);
        int drop = level >= 3.0 ? 2 : (level >= 2.0 ? 1 : 0);
        vec3 sum = vec3(0.0);
        float wsum = 0.0;
        for (int i = 0; i < 4; ++i) {
            int brighter = 0;
            for (int j = 0; j < 4; ++j) brighter += (l[j] > l[i] || (l[j] == l[i] && j < i)) ? 1 : 0;
            if (brighter < drop) continue;
            float w = lumaWeight(n[i]);
            sum += n[i] * w;
            wsum += w;
        }
        vec3 mean = sum / max(wsum, 1e-6);
        vec3 limit = max(mean * 2.0, mean + 0.1);
        result = c.a >= 1000.0 ? result : min(result, limit);
    }
    fragColour = vec4(result, c.a);
}
