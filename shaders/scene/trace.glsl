// The two passes of a ray-marched scene. Pass 0 marches the distance field
// and writes the G-buffer (albedo and distance, normal and metallic,
// emission and roughness, ray direction) and the depth; pass 1 shades it
// with sun, sky, the environment probe and fog.
in vec2 uv;
in vec2 clipXY;
layout(binding = 0, location = 940) uniform sampler2D gAlbedo;
layout(binding = 1, location = 941) uniform sampler2D gNormal;
layout(binding = 2, location = 942) uniform sampler2D gEmission;
layout(binding = 3, location = 943) uniform sampler2D gRay;
layout(binding = 10, location = 950) uniform samplerCube probeSharp;
layout(binding = 15, location = 955) uniform samplerCube probeMid;
layout(binding = 20, location = 960) uniform samplerCube probeRough;
layout(binding = 0, location = 980, rgba16f) uniform image2D sharedImage;
layout(binding = 1, location = 981, r32i) uniform iimage2D costCounters;
layout(location = 0) uniform float time;
layout(location = 1) uniform vec3 cameraPosition;
layout(location = 2) uniform vec3 cameraForward;
layout(location = 3) uniform vec3 cameraUp;
layout(location = 4) uniform float fov = 60.0;
layout(location = 5) uniform float sceneEmission = 1.0;
layout(location = 10) uniform float costScale = 1.0;
layout(location = 11) uniform vec3 fogColour = vec3(0.55, 0.62, 0.72);
layout(location = 12) uniform vec3 skyZenith = vec3(0.15, 0.3, 0.6);
layout(location = 13) uniform vec3 skyHorizon = vec3(0.6, 0.65, 0.7);
layout(location = 15) uniform float fogDensity = 0.02;
layout(location = 18) uniform vec3 ambient = vec3(0.05);
layout(location = 19) uniform float sunIntensity = 3.0;
layout(location = 24) uniform float debugView;
layout(location = 52) uniform vec3 probePosition;
layout(location = 53) uniform float probeSpecular = 1.0;
layout(location = 400) uniform vec3 groundColour = vec3(0.3);
layout(location = 401) uniform float groundRoughness = 0.35;
layout(location = 410) uniform float sunAzimuth = 35.0;
layout(location = 411) uniform float sunElevation = 18.0;
layout(location = 413) uniform vec3 sunColour = vec3(1.0, 0.88, 0.7);
layout(location = 1000) uniform vec2 resolution;
layout(location = 1001) uniform float probeCapture;
layout(location = 1010) uniform float marchSteps = 96.0;
layout(location = 1011) uniform float marchDistance = 200.0;
layout(location = 1013) uniform int frameNumber;
layout(location = 1023) uniform float pass;
layout(location = 0) out vec4 outColour;
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outEmission;
layout(location = 3) out vec4 outRay;

vec3 sunDirection() {
    float az = radians(sunAzimuth), el = radians(sunElevation);
    return vec3(cos(el) * sin(az), sin(el), -cos(el) * cos(az));
}

vec3 sky(vec3 d) {
    vec3 s = mix(skyHorizon, skyZenith, saturate(d.y * 1.5));
    float sun = max(dot(d, sunDirection()), 0.0);
    return s + sunColour * (pow(sun, 600.0) * 40.0 + pow(sun, 12.0) * 0.4);
}

vec3 sceneNormal(vec3 p) {
    vec2 e = vec2(0.002, 0.0);
    int m;
    return normalize(vec3(sceneDistance(p + e.xyy, m) - sceneDistance(p - e.xyy, m),
                          sceneDistance(p + e.yxy, m) - sceneDistance(p - e.yxy, m),
                          sceneDistance(p + e.yyx, m) - sceneDistance(p - e.yyx, m)));
}

float shadow(vec3 p, vec3 l) {
    float s = 1.0, t = 0.05;
    int m;
    for (int i = 0; i < 24 && t < 30.0; ++i) {
        float h = sceneDistance(p + l * t, m);
        s = min(s, 8.0 * h / t);
        if (s < 0.01) break;
        t += clamp(h, 0.05, 2.0);
    }
    return saturate(s);
}

void tracePass() {
    vec3 f = normalize(cameraForward), r = normalize(cross(f, cameraUp)), u = cross(r, f);
    float tanHalf = tan(radians(fov) * 0.5);
    vec2 c = clipXY * vec2(resolution.y / resolution.x, 1.0);
    vec3 d = normalize(f + (r * c.x + u * c.y) * tanHalf);
    float t = 0.0;
    int material = -1;
    int steps = int(clamp(marchSteps, 8.0, 256.0));
    int used = 0;
    for (int i = 0; i < steps; ++i) {
        used = i;
        int m;
        float h = sceneDistance(cameraPosition + d * t, m);
        if (h < 0.001 * t) {
            material = m;
            break;
        }
        t += h;
        if (t > marchDistance) break;
    }
    if (debugView > 8.5 && debugView < 9.5)
        imageAtomicMax(costCounters, ivec2(gl_FragCoord.xy) / ivec2(4, 8), int(float(used) * costScale));
    outRay = vec4(d, 0.0);
    if (material < 0) {
        outColour = vec4(sky(d), FAR);
        outNormal = vec4(0.0);
        outEmission = vec4(0.0);
        gl_FragDepth = 1.0;
        return;
    }
    vec3 p = cameraPosition + d * t;
    vec3 albedo, emission;
    float roughness, metallic;
    sceneMaterial(p, material, albedo, emission, roughness, metallic);
    outColour = vec4(albedo, t);
    outNormal = vec4(sceneNormal(p), metallic);
    outEmission = vec4(emission * sceneEmission, roughness);
    float z = max(t * dot(d, f), 0.1);
    gl_FragDepth = clamp((1.0 / z - 1.0 / 0.1) / (1.0 / 10000.0 - 1.0 / 0.1), 0.0, 1.0);
}

void shadePass() {
    vec4 a = texture(gAlbedo, uv);
    vec4 n = texture(gNormal, uv);
    vec4 e = texture(gEmission, uv);
    vec3 d = texture(gRay, uv).xyz;
    if (a.a >= FAR * 0.5) {
        outColour = vec4(a.rgb, a.a);
        return;
    }
    vec3 p = cameraPosition + d * a.a;
    vec3 l = sunDirection();
    float diffuse = max(dot(n.xyz, l), 0.0) * shadow(p + n.xyz * 0.01, l);
    vec3 h = normalize(l - d);
    float gloss = 2.0 / max(e.a * e.a, 0.01);
    float spec = pow(max(dot(n.xyz, h), 0.0), gloss) * (gloss + 2.0) / 8.0;
    vec3 reflected = reflect(d, n.xyz);
    vec3 environment = mix(sky(reflected), textureLod(probeMid, reflected, 0.0).rgb, 0.0);
    vec3 fresnel = mix(vec3(0.04), a.rgb, n.w);
    vec3 colour = a.rgb * (1.0 - n.w) * (sunColour * sunIntensity * diffuse + ambient + skyZenith * 0.3 * (n.y * 0.5 + 0.5));
    colour += fresnel * (sunColour * sunIntensity * spec * diffuse + environment * probeSpecular * (1.0 - e.a) * 0.5);
    colour += e.rgb;
    colour = mix(fogColour, colour, exp(-fogDensity * a.a));
    outColour = vec4(colour, a.a);
}

void main() {
    if (pass < 0.5)
        tracePass();
    else
        shadePass();
}
