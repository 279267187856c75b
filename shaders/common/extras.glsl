// Helpers some programs add to the shared prelude.
float cellNoise(ivec3 c) { return float(intHash(c.x + 57 * c.y + 113 * c.z)) / 1073741824.0 - 0.5; }
float lumaWeight(vec3 c) { return 1.0 / (1.0 + luminance(c)); }
float square(float x) { return x * x; }
vec3 rotateAxis(vec3 v, vec3 axis, float a) {
    axis = normalize(axis);
    float c = cos(a), s = sin(a);
    return v * c + cross(axis, v) * s + axis * dot(axis, v) * (1.0 - c);
}
float linstep(float a, float b, float x) { return saturate((x - a) / (b - a)); }
vec3 rgbToHsv(vec3 c) {
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-10)), d / (q.x + 1e-10), q.x);
}
vec3 hsvToRgb(vec3 c) {
    return c.z * mix(vec3(1.0), saturate(abs(fract(c.x + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0) - 1.0), c.y);
}
bool isNanOrInf(float x) { return isnan(x) || isinf(x); }
