#include "common/interface.glsl"
#include "common/prelude.glsl"
// Final composite: the picture with its bloom levels, sparkles, ghosts, dust,
// streak and light shafts; exposure, tone mapping, grading, colour curves,
// grain, vignette, fade and overlay.
//
// The parts most frames go without (the cost heat map, the hue shift, colour
// curves other than the diagonal and the overlay) cost their full price even
// while off, as the rasteriser runs both sides of an if (prelude.glsl): they
// live only in the program's second build (SCENE_PASS 1), which the engine
// draws while any of them is on; the first build leaves them out.
#if !defined(SCENE_PASS) || SCENE_PASS == 1
#define EXTRAS 1
#else
#define EXTRAS 0
#endif
in vec2 uv;
// The sun's glare, from the vertex stage (composite.vert).
flat in vec2 glareCentre;
flat in vec3 glareColour;
layout(binding = 0, location = 940) uniform sampler2D shafts;
layout(binding = 1, location = 941) uniform sampler2D lensImage;
layout(binding = 2, location = 942) uniform sampler2D picture;
layout(binding = 3, location = 943) uniform sampler2D bloomFine;
layout(binding = 4, location = 944) uniform sampler2D bloomMid;
layout(binding = 5, location = 945) uniform sampler2D bloomWide;
layout(binding = 6, location = 946) uniform sampler2D sparkles;
layout(binding = 7, location = 947) uniform sampler2D ghosts;
layout(binding = 8, location = 948) uniform sampler2D dust;
layout(binding = 9, location = 949) uniform sampler2D streak;
layout(binding = 30, location = 970) uniform sampler2DArray overlay;
layout(binding = 0, location = 980, rgba16f) uniform image2D sharedImage;
layout(binding = 1, location = 981, r32i) uniform iimage2D costCounters;

#include "common/camera.glsl"
layout(location = 4) uniform float fov;
layout(location = 10) uniform mat4 projection;
layout(location = 100) uniform float sunAzimuth;
layout(location = 101) uniform float sunElevation;
layout(location = 104) uniform vec3 skyColour;
layout(location = 800) uniform float exposure = 1.0;
layout(location = 801) uniform float bloomStrength;
layout(location = 802) uniform vec3 ghostStrength;
layout(location = 803) uniform vec3 dustStrength;
layout(location = 804) uniform float grainStrength;
layout(location = 805) uniform float vignetteStrength;
layout(location = 807) uniform float saturation = 1.0;
layout(location = 808) uniform float contrast = 1.0;
layout(location = 809) uniform float streakStrength;
layout(location = 810) uniform float sparkleMix;
layout(location = 815) uniform float whitePoint = 4.0;
layout(location = 816) uniform float bloomWeightFine;
layout(location = 817) uniform float bloomWeightMid;
layout(location = 818) uniform float bloomWeightWide;
layout(location = 819) uniform vec3 tint = vec3(1.0);
layout(location = 820) uniform float streakBalance;
layout(location = 821) uniform vec4 fadeColour;
layout(location = 822) uniform vec3 flash;
layout(location = 826) uniform float shaftStrength;
layout(location = 830) uniform float bloomThreshold;
layout(location = 831) uniform vec2 vignetteCentre;
layout(location = 832) uniform float grainSize = 1.0;
layout(location = 833) uniform float letterbox;
layout(location = 900) uniform vec2 curveRed[8];
layout(location = 910) uniform vec2 curveGreen[8];
layout(location = 920) uniform vec2 curveBlue[8];
layout(location = 930) uniform vec3 lift;
layout(location = 931) uniform vec3 gamma = vec3(1.0);
layout(location = 932) uniform vec3 gain = vec3(1.0);
layout(location = 933) uniform float temperature;
layout(location = 934) uniform float hueShift;
layout(location = 935) uniform float curveMix = 1.0;
layout(location = 936) uniform vec3 shadowTint = vec3(1.0);
layout(location = 937) uniform vec3 highlightTint = vec3(1.0);
layout(location = 990) uniform float costScale = 1.0;
layout(location = 991) uniform float debugView;
layout(location = 992) uniform float overlayLayer;
layout(location = 993) uniform float overlayOpacity;
layout(location = 994) uniform vec2 overlayOffset;
layout(location = 995) uniform vec4 overlayTint = vec4(1.0);
layout(location = 0) out vec4 fragColour;

// Piecewise-linear curve through eight points with rising x.
float applyCurve(vec2 c[8], float x) {
    if (x <= c[0].x) return c[0].y + (x - c[0].x);
    for (int i = 1; i < 8; ++i) {
        if (x <= c[i].x) {
            float t = (x - c[i - 1].x) / max(c[i].x - c[i - 1].x, 1e-5);
            return mix(c[i - 1].y, c[i].y, t);
        }
    }
    return c[7].y + (x - c[7].x);
}

void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    // The cost heat map replaces the picture.
    bool heat = EXTRAS == 1 && debugView > 8.5 && debugView < 9.5;
    vec4 heatColour = vec4(0.0);
#if EXTRAS
    if (heat) {
        ivec2 tile = pixel / ivec2(4, 8);
        int cost = imageLoad(costCounters, tile).x;
        heatColour = vec4(heatRamp(float(cost) / max(costScale, 1e-3) / 1000.0), 1.0);
        if (pixel % ivec2(4, 8) == ivec2(0)) imageStore(costCounters, tile, ivec4(0));
    }
#endif
    // The full-size inputs map one to one onto the picture, which the screen
    // may show with an offset: the texel under uv. The reduced ones are
    // magnified: level 0 with an explicit level, which the derived level
    // would select anyway, at a cost per fetch.
    ivec2 texel = ivec2(uv * vec2(textureSize(picture, 0)));
    vec3 c = texelFetch(picture, texel, 0).rgb;

    vec3 blurFine = textureLod(bloomFine, uv, 0.0).rgb;
    vec3 blurMid = textureLod(bloomMid, uv, 0.0).rgb;
    vec3 blurWide = textureLod(bloomWide, uv, 0.0).rgb;
    vec3 bloom = bloomWeightFine * max(blurFine - bloomThreshold, 0.0) + bloomWeightMid * max(blurMid - bloomThreshold, 0.0) +
                 bloomWeightWide * max(blurWide - bloomThreshold * 0.5, 0.0);
    c += bloomStrength * bloom;
    // The lens's own light (bokeh, ghosts, dust) shows against the dark and
    // fades to a quarter over what is lit, so that it never sits on the
    // ships as a second shape: measured on the fine blur, so that it fades
    // over areas, alike at every size.
    float lens = 1.0 - 0.75 * smoothstep(0.03, 0.35, luminance(blurFine));
    c += lens * sparkleMix * textureLod(sparkles, uv, 0.0).rgb;
    c += lens * ghostStrength * textureLod(ghosts, uv, 0.0).rgb;
    c += lens * dustStrength * texelFetch(dust, texel, 0).r *
         (max(blurMid - bloomThreshold, 0.0) + max(blurWide - bloomThreshold * 0.5, 0.0));
    // The streak and its mirrored copy, weighed by the balance: the streak
    // pass's blur read at the mirrored place is the blur of the mirrored
    // picture (streak.frag), and the mirrored place of a texel centre is
    // another texel centre.
    vec3 s = textureLod(streak, uv, 0.0).rgb + streakBalance * textureLod(streak, vec2(1.0 - uv.x, uv.y), 0.0).rgb;
    c += streakStrength * mix(s, vec3(luminance(s)) * vec3(0.7, 0.85, 1.2), streakBalance);
    c += shaftStrength * textureLod(shafts, uv, 0.0).rgb;

    // Glare around the sun (projected by the engine) where the scene lets
    // it through: black without it.
    vec2 delta = (uv - glareCentre) * vec2(resolution.y / resolution.x, 1.0);
    c += glareColour / (dot(delta, delta) + 0.002);
    // Accent flashes are light on what is lit: the parts brighter than
    // their surroundings brighten (the fine blur against the wide one, so
    // that the flash falls on areas, alike at every size), each pixel by
    // its own light, and a glow spreads from what is bright, from the fine
    // blur above the bloom's threshold. What is darker than its
    // surroundings, the blacks and the shadows, stays where it is.
    float around = luminance(blurWide);
    float lit = smoothstep(around * 0.9 + 0.03, around * 1.8 + 0.25, luminance(blurFine));
    c += flash * (3.5 * lit * c + 1.5 * max(blurFine - max(bloomThreshold, 0.5), 0.0));
    c *= exposure;

    // Tone mapping with a white point.
    float w2 = whitePoint * whitePoint;
    c = c * (1.0 + c / w2) / (1.0 + c);

    // Grading.
    c *= vec3(1.0 + 0.1 * temperature, 1.0, 1.0 - 0.1 * temperature);
    c = pow(max(c * gain + lift * (1.0 - c), 0.0), 1.0 / max(gamma, vec3(0.01)));
#if EXTRAS
    if (hueShift != 0.0) {
        vec3 hsv = rgbToHsv(c);
        c = hsvToRgb(vec3(fract(hsv.x + hueShift), hsv.yz));
    }
#endif
    float l = luminance(c);
    c = mix(vec3(l), c, saturation);
    c = (c - 0.5) * contrast + 0.5;
    c *= mix(shadowTint, highlightTint, smoothstep(0.0, 1.0, l));
#if EXTRAS
    vec3 curved = vec3(applyCurve(curveRed, c.r), applyCurve(curveGreen, c.g), applyCurve(curveBlue, c.b));
    c = mix(c, curved, curveMix);
#endif
    c *= tint;

    // Film grain.
    vec2 g = floor(gl_FragCoord.xy / max(grainSize / (720.0 * resolution.y), 0.5));
    float grain = cellNoise(ivec3(ivec2(g), int(time * 60.0) & 1023)) + cellNoise(ivec3(ivec2(g) + 77, int(time * 60.0 + 17.0) & 1023));
    c += grainStrength * grain * (0.5 + 0.5 * sqrt(saturate(l)));

    // Vignette.
    vec2 v = (uv - 0.5 - vignetteCentre) * vec2(1.0, resolution.x / resolution.y * 9.0 / 16.0);
    c *= 1.0 - vignetteStrength * smoothstep(0.25, 0.95, dot(v, v) * 2.2);

    c = mix(c, fadeColour.rgb, saturate(fadeColour.a));
#if EXTRAS
    if (overlayOpacity > 0.0) {
        vec4 o = texture(overlay, vec3(vec2(uv.x, 1.0 - uv.y) - overlayOffset, overlayLayer)) * overlayTint;
        c = mix(c, o.rgb, saturate(o.a * overlayOpacity));
    }
#endif
    if (abs(uv.y - 0.5) > 0.5 - letterbox) c = vec3(0.0);
    if (any(isnan(c))) c = vec3(1.0, 1.0, 0.0);
    fragColour = heat ? heatColour : vec4(saturate(c), 1.0);
}
