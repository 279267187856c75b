#include "common/interface.glsl"
#include "common/prelude.glsl"
// Feedback mix: the scene (with an optional glow from its own mip levels)
// over the previous result, which is smeared, turned and zoomed or warped by
// the mode, then an optional mirror and overlay.
in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2D scene;
layout(binding = 30, location = 970) uniform sampler2DArray overlay;
layout(binding = 31, location = 971) uniform sampler2D history;
layout(location = 200) uniform float amount;
layout(location = 201) uniform float decay = 0.9;
layout(location = 202) uniform float brightness = 1.0;
layout(location = 203) uniform float smearLength;
layout(location = 204) uniform float smearAngle;
layout(location = 205) uniform float rotation;
layout(location = 206) uniform float zoom = 1.0;
layout(location = 207) uniform float warpAmount;
layout(location = 208) uniform float warpScale = 3.0;
layout(location = 209) uniform float hueDrift;
layout(location = 210) uniform float threshold;
layout(location = 211) uniform float historySaturation = 1.0;
layout(location = 212) uniform float blendMax;
layout(location = 213) uniform float clampLevel = 4.0;
layout(location = 220) uniform float mode;
layout(location = 222) uniform float centreX;
layout(location = 223) uniform float centreY;
layout(location = 224) uniform float strobeRate;
layout(location = 225) uniform float strobePhase;
layout(location = 226) uniform float rgbShift;
layout(location = 227) uniform float historyBlur;
layout(location = 228) uniform float edgeFade;
layout(location = 229) uniform float noiseSpeed = 0.5;
layout(location = 230) uniform float noiseOctaves = 2.0;
layout(location = 231) uniform float pulse;
layout(location = 232) uniform float invert;
layout(location = 233) uniform float posterize;
layout(location = 234) uniform float historyContrast = 1.0;
layout(location = 235) uniform float historyVignette;
layout(location = 236) uniform float seed;
layout(location = 237) uniform float scroll;
layout(location = 238) uniform float keep;
layout(location = 500) uniform float overlayBrightness = 1.0;
layout(location = 501) uniform float overlayOpacity;
layout(location = 502) uniform float overlayLayer;
layout(location = 503) uniform vec2 overlayOffset;
layout(location = 504) uniform float overlayScale = 1.0;
layout(location = 600) uniform float time;
layout(location = 800) uniform float frameDelta;
layout(location = 816) uniform float glowFine;
layout(location = 817) uniform float glowMid;
layout(location = 818) uniform float glowWide;
layout(location = 819) uniform float glow;
layout(location = 820) uniform float mirror;
layout(location = 0) out vec4 fragColour;
#if SCENE_PASS == 0
// The first build writes the history beside the output: a NaN becomes
// opaque yellow there, as in the copy the second build's node makes.
layout(location = 1) out vec4 historyColour;
#endif

// The shift, the history's blur and the glow are measured in pixels of a
// picture 720 lines high: the levels they read move with the picture's
// height, so that every size shows the same.
float linesLevel() { return log2(1.0 / (720.0 * resolution.y)); }

vec3 readHistory(vec2 p) {
    vec3 h = texture(history, p).rgb;
    if (rgbShift != 0.0) {
        float shift = rgbShift / 720.0 * resolution.x / resolution.y;
        h.r = texture(history, p + vec2(shift, 0.0)).r;
        h.b = texture(history, p - vec2(shift, 0.0)).b;
    }
    if (historyBlur > 0.0) h = textureLod(history, p, max(log2(1.0 + historyBlur) + linesLevel(), 0.0)).rgb;
    return h;
}

void main() {
    vec2 p = uv;
    if (mirror > 0.5 && p.x > 0.5) p.x = 1.0 - p.x;
    vec3 c = texture(scene, p).rgb;
    // The rasteriser runs both sides of an if (prelude.glsl), so the glow,
    // the history mix and the overlay cost their full price even while off.
    // They live only in the program's second build (SCENE_PASS 1), which
    // the feedback node draws while any of them is on; the first build
    // passes the scene through.
#if !defined(SCENE_PASS) || SCENE_PASS == 1
    if (glow > 0.0) {
        float l = linesLevel();
        c += glow * (glowFine * textureLod(scene, p, max(2.0 + l, 0.0)).rgb +
                     glowMid * textureLod(scene, p, max(4.0 + l, 0.0)).rgb +
                     glowWide * textureLod(scene, p, max(6.0 + l, 0.0)).rgb);
    }
    if (amount > 0.0) {
        vec2 centre = vec2(0.5) + vec2(centreX, centreY) * 0.5;
        vec2 q = p;
        int m = int(mode + 0.5);
        if (m == 1) q -= vec2(cos(radians(smearAngle)), sin(radians(smearAngle))) * smearLength;
        if (m == 2) {
            vec2 d = (q - centre) * vec2(resolution.y / resolution.x, 1.0);
            d = rotate2(d, radians(rotation) * frameDelta) / pow(max(zoom, 1e-3), frameDelta);
            q = centre + d * vec2(resolution.x / resolution.y, 1.0);
        }
        if (m == 3) {
            vec3 n = vec3(q * warpScale, time * noiseSpeed + seed);
            q += (vec2(valueNoise3(n), valueNoise3(n + 19.1)) - 0.5) * warpAmount;
        }
        q.y -= scroll * frameDelta;
        // Keeping the history shows it unchanged where the pixel is: one
        // read serves both that and the mix.
        bool kept = keep > 0.5;
        vec3 held = readHistory(kept ? uv : q);
        vec3 h = held * decay * brightness;
        if (hueDrift != 0.0) {
            vec3 hsv = rgbToHsv(max(h, 0.0));
            h = hsvToRgb(vec3(fract(hsv.x + hueDrift * frameDelta), hsv.y * historySaturation, hsv.z));
        }
        h = (h - 0.5) * historyContrast + 0.5;
        if (posterize > 0.0) h = floor(h * posterize) / posterize;
        if (invert > 0.5) h = 1.0 - h;
        h *= 1.0 - historyVignette * dot(q - 0.5, q - 0.5) * 2.0;
        h *= 1.0 - edgeFade * smoothstep(0.4, 0.5, maxComponent(abs(q - 0.5)));
        float strobe = strobeRate > 0.0 ? step(0.5, fract(time * strobeRate + strobePhase)) : 1.0;
        float a = amount * (1.0 + pulse * (1.0 - fract(time))) * strobe;
        vec3 fresh = max(c - threshold, 0.0) + min(c, threshold);
        c = blendMax > 0.5 ? max(fresh, h * a) : fresh + h * a;
        if (kept) c = held;
        c = min(c, vec3(clampLevel));
    }
    if (overlayOpacity > 0.0) {
        vec4 o = texture(overlay, vec3((vec2(p.x, 1.0 - p.y) - 0.5) / max(overlayScale, 1e-3) + 0.5 - overlayOffset, overlayLayer));
        c = mix(c, o.rgb * overlayBrightness, saturate(o.a * overlayOpacity));
    }
#endif
    fragColour = vec4(c, 1.0);
#if SCENE_PASS == 0
    historyColour = any(isnan(c)) ? vec4(1.0, 1.0, 0.0, 1.0) : fragColour;
#endif
}
