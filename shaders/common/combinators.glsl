// Distance-field combinators and primitives.
//
// Signed distances: negative inside. Each combinator takes the two fields'
// distances and the size of the blend (r), and gives the distance of the
// result; r = 0 is the plain union or intersection.
float unionRound(float a, float b, float r) {
    vec2 u = max(vec2(r - a, r - b), 0.0);
    return max(r, min(a, b)) - length(u);
}
float intersectionRound(float a, float b, float r) {
    vec2 u = max(vec2(r + a, r + b), 0.0);
    return min(-r, max(a, b)) + length(u);
}
float intersectionChamfer(float a, float b, float r) { return max(max(a, b), (a + r + b) * 0.70710678); }
float unionStairs(float a, float b, float r, float n) {
    float s = r / n;
    float u = b - r;
    return min(min(a, b), 0.5 * (u + a + abs(mod(u - a + s, 2.0 * s) - s)));
}
float capsuleDistance(vec3 p, float r, float h) {
    p.y -= clamp(p.y, -h, h);
    return length(p) - r;
}
