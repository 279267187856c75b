#include "common/interface.glsl"
#include "common/prelude.glsl"
// Particle simulation: an emitter on an object frame; particles live for a
// lifetime, slow down by drag, fall and bounce on the ground; some are stars
// that stay in place and twinkle. A negative speed makes the emitter an
// engine: the particles leave its tail as fire and cool into smoke.
layout(location = 0) in vec2 clipXY;
layout(location = 1) in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2D statePosition;
layout(binding = 1, location = 941) uniform sampler2D stateVelocity;
layout(binding = 2, location = 942) uniform sampler2D stateColour;
#include "common/camera.glsl"
layout(location = 5) uniform vec3 emitterPosition;
layout(location = 6) uniform vec3 emitterForward = vec3(0.0, 0.0, -1.0);
layout(location = 7) uniform vec3 emitterUp = vec3(0.0, 1.0, 0.0);
layout(location = 8) uniform float speed = 2.0;
layout(location = 9) uniform float lifetime = 4.0;
layout(location = 10) uniform float drag = 0.3;
layout(location = 11) uniform float emitterScale = 1.0;
layout(location = 12) uniform float ground;
layout(location = 13) uniform float starFraction = 0.1;
layout(location = 100) uniform float stateSize = 256.0;
layout(location = 200) uniform float resetFlag;
layout(location = 201) uniform float timeStep;
layout(location = 301) uniform vec3 tint = vec3(1.0);
layout(location = 520) uniform float frontPlane;
layout(location = 521) uniform float backPlane;
layout(location = 522) uniform vec3 sparkleColour = vec3(1.0);
layout(location = 530) uniform float imageLayer;
layout(location = 531) uniform float sparkleAmount = 0.02;
layout(location = 550) uniform vec3 fogColour;
layout(location = 0) out vec4 outPosition;
layout(location = 1) out vec4 outVelocity;
layout(location = 2) out vec4 outColour;

const vec3 EngineFire = vec3(4.0, 2.2, 0.9);
const vec3 EngineSmoke = vec3(0.32, 0.3, 0.29);

void spawn(ivec2 t, float age) {
    int generation = int(floor(time / max(lifetime, 0.1)));
    vec3 r = vec3(cellNoise(ivec3(t, generation)), cellNoise(ivec3(t.yx, generation + 7)), cellNoise(ivec3(t, generation + 13)));
    vec3 f = normalize(emitterForward), right = normalize(cross(f, emitterUp)), up = cross(right, f);
    bool star = float(t.x) / stateSize < starFraction;
    if (star) {
        outPosition = vec4(cameraPosition + r * 60.0 + normalize(cameraForward) * 20.0, age);
        outVelocity = vec4(0.0, 0.0, 0.0, 1.0);
        outColour = vec4(sparkleColour, 0.6);
        return;
    }
    if (speed < 0.0) {
        // An engine: out of the tail (against up) in a narrow cone, white-hot
        // at first; the update cools it to smoke.
        vec3 dir = normalize(-up + (right * r.x + f * r.y) * 0.35);
        outPosition = vec4(emitterPosition + (right * r.x + f * r.y) * 0.8 * emitterScale, age);
        outVelocity = vec4(dir * -speed * (0.7 + 0.6 * (r.z + 0.5)), -1.0);
        outColour = vec4(EngineFire * tint, 0.8);
        return;
    }
    vec3 dir = normalize(f + (right * r.x + up * r.y) * 1.2);
    outPosition = vec4(emitterPosition + (right * r.x + up * r.z) * 0.2 * emitterScale, age);
    outVelocity = vec4(dir * speed * (0.6 + 0.8 * (r.z + 0.5)), 0.0);
    outColour = vec4(hueRamp(0.06 + r.x * 0.1, 0.6, 1.0) * tint, 0.8);
}

void main() {
    ivec2 t = ivec2(gl_FragCoord.xy);
    vec4 p = texelFetch(statePosition, t, 0);
    vec4 v = texelFetch(stateVelocity, t, 0);
    vec4 c = texelFetch(stateColour, t, 0);
    if (resetFlag > 0.5) {
        // Ages spread over the lifetime so that emission is steady at once.
        spawn(t, (cellNoise(ivec3(t, 99)) + 0.5) * lifetime);
        return;
    }
    float dt = clamp(timeStep, 0.0, 0.5);
    p.w += dt;
    if (p.w > lifetime) {
        spawn(t, 0.0);
        return;
    }
    if (v.w > 0.5) {
        outPosition = p;
        outVelocity = v;
        outColour = vec4(c.rgb * (0.8 + 0.2 * sin(time * 7.0 + float(t.y))), c.a);
        return;
    }
    if (v.w < -0.5) {
        // Exhaust: cools from fire to smoke and spreads along the ground.
        c.rgb = mix(EngineFire, EngineSmoke, smoothstep(0.0, 0.25 * lifetime, p.w)) * tint;
        if (p.y < ground + 0.5) v.xz += normalize(p.xz - emitterPosition.xz + 1e-3) * 6.0 * dt;
    }
    v.xyz *= exp(-drag * dt);
    v.y -= 2.0 * dt;
    p.xyz += v.xyz * dt;
    if (p.y < ground) {
        p.y = ground + (ground - p.y);
        v.y = abs(v.y) * 0.5;
    }
    outPosition = p;
    outVelocity = v;
    outColour = c;
}
