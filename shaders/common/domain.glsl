// Domain operators: turn, repeat and mirror the point a field is read at.
//
// Needs constants.glsl. The repeaters move p into the cell around the
// origin (inout) and return the cell's number, so that a caller can vary
// its shapes per cell; angles are in radians, counter-clockwise.
vec2 rotate2(vec2 p, float a) {
    float c = cos(a), s = sin(a);
    return vec2(c * p.x - s * p.y, s * p.x + c * p.y);
}
vec2 rotate45(vec2 p) { return vec2(p.x - p.y, p.x + p.y) * 0.70710678; }
vec3 rotateAxis(vec3 v, vec3 axis, float a) {
    axis = normalize(axis);
    float c = cos(a), s = sin(a);
    return v * c + cross(axis, v) * s + axis * dot(axis, v) * (1.0 - c);
}

// Repetition and mirrors.
float repeatAxis(inout float p, float period) {
    float cell = floor(p / period + 0.5);
    p -= cell * period;
    return cell;
}
float repeatPolar(inout vec2 p, float n) {
    float sector = TAU / n;
    float a = atan(p.y, p.x) + sector * 0.5;
    float cell = floor(a / sector);
    a = mod(a, sector) - sector * 0.5;
    p = vec2(cos(a), sin(a)) * length(p);
    return cell;
}
float mirrorAxis(inout float p, float d) {
    float s = p < 0.0 ? -1.0 : 1.0;
    p = abs(p) - d;
    return s;
}

