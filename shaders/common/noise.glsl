// Noise and hashing: lattice hashes and the value noises built on them.
//
// Needs constants.glsl and domain.glsl. Hashes give 0..1 (intHash a
// non-negative int, cellNoise -0.5..0.5) and are pure functions of the
// cell, so a pattern is the same in every program and every frame; the
// noises are smooth between the lattice's corners and give about 0..1.

// Hashes of a lattice cell.
float cellHash(vec3 c) { return fract(sin(dot(c, vec3(1.0, 57.0, 21.0))) * 43758.5453); }
int intHash(int n) {
    n = (n << 13) ^ n;
    return (n * (n * n * 15731 + 789221) + 1376312589) & 0x7fffffff;
}
vec3 cellNoise3(ivec3 c) {
    int h = intHash(c.x + 57 * c.y + 113 * c.z);
    return vec3(h & 1023, (h >> 10) & 1023, (h >> 20) & 1023) / 1023.0;
}
float cellNoise(ivec3 c) { return float(intHash(c.x + 57 * c.y + 113 * c.z)) / 1073741824.0 - 0.5; }
float gridHash(vec2 c) { return fract(sin(dot(c, vec2(127.1, 311.7))) * 43758.5453); }

// Value noise on the integer lattice.
float valueNoise(vec3 p) {
    vec3 c = floor(p);
    vec3 f = p - c;
    f = (1.0 - cos(f * PI)) * 0.5;
    float a = mix(cellHash(c), cellHash(c + vec3(1, 0, 0)), f.x);
    float b = mix(cellHash(c + vec3(0, 1, 0)), cellHash(c + vec3(1, 1, 0)), f.x);
    float e = mix(cellHash(c + vec3(0, 0, 1)), cellHash(c + vec3(1, 0, 1)), f.x);
    float g = mix(cellHash(c + vec3(0, 1, 1)), cellHash(c + vec3(1, 1, 1)), f.x);
    return mix(mix(a, b, f.y), mix(e, g, f.y), f.z);
}
// The same on the plane, with a smoothstep fade: the lens dust and the
// storage noise image.
float gridNoise(vec2 p) {
    vec2 c = floor(p), f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(gridHash(c), gridHash(c + vec2(1, 0)), f.x), mix(gridHash(c + vec2(0, 1)), gridHash(c + vec2(1, 1)), f.x), f.y);
}

// The octave sum: three octaves of a noise, each turned against the one
// before. OCTAVE_SUM3(name, noise) defines float name(vec3 p) over any
// float noise(vec3).
#define OCTAVE_SUM3(name, noise)                \
    float name(vec3 p) {                        \
        float n = noise(p) * 0.5333;            \
        p.xy = rotate2(p.xy, 0.7) * 2.03;       \
        n += noise(p) * 0.2667;                 \
        p.yz = rotate2(p.yz, 1.3) * 2.01;       \
        n += noise(p) * 0.1333;                 \
        return n / 0.9333;                      \
    }
OCTAVE_SUM3(valueNoise3, valueNoise)
