/*
 * Replaces the loaded timeline in the shared DemoState with a single hand-built effect. install
 * picks a branch by name, which builds the effect through makeEffect, adds its mesh and texture
 * bindings and writes parameter defaults with set. The common tail then initialises the effect,
 * swaps the effect and clip lists, reduces the probes to one and resets the parameters. That reset
 * comes last so that it sees the defaults the branch wrote.
 */
#include "LookScenes.h"

#include <initializer_list>

#include "gpu/EnvProbes.h"
#include "scenes/SceneEffects.h"
#include "timeline/Effect.h"
#include "timeline/Timeline.h"

namespace looks {

namespace {

// These are indices into demoState().paramDefs and must match the order of that table; a shifted
// index would silently change some other parameter.
constexpr int32_t CameraPosition = 8, CameraForward = 9, CameraFov = 11;
constexpr int32_t MeshPosition = 248;
constexpr int32_t GlowMeshPosition = 236;
constexpr int32_t RingMeshPosition = 224, RingMeshForward = 225, RingMeshScale = 228;
constexpr int32_t EmitterPosition = 152, EmitterForward = 153, EmitterUp = 154, EmitterScale = 156;
constexpr int32_t LaserOrigin = 139, LightSpherePosition = 132, Cx = 18;
constexpr int32_t SpherePositionA = 141, SpherePositionB = 142, SphereRadius = 143;
constexpr int32_t SunAzimuth = 24, SunElevation = 25;

// Changes the defaults only. Values beyond the parameter's component count are dropped, and
// components without a value keep the default they had.
void set(int32_t param, std::initializer_list<float> values) {
    ParamDef& def = demoState().paramDefs[param];
    int32_t j = 0;
    for (float v : values) {
        if (j < def.defaults.count()) def.defaults[j] = v;
        ++j;
    }
}

void addMesh(Effect* e, int32_t mesh, int32_t program) {
    e->addBinding(BindMesh, mesh);
    e->addBinding(BindMeshProgram, program);
}

// base colour, bump, occlusion, metal and roughness
void addRocketTextures(Effect* e) {
    for (int32_t t : {0, 3, 1, 5}) e->addBinding(BindTexture, t);
}

// Kind 4 or 2 selects the scene effect with that many meshes, and any other kind the plain shader
// scene; the shots below all pass 2. The clip runs from beat 0 to 100000 to cover the whole run.
// The caller still has to add meshes and textures and call init.
Effect* makeEffect(int32_t kind, int32_t sceneProgram) {
    Effect* e = kind == 4 ? createFourMeshSceneEffect() : kind == 2 ? createTwoMeshSceneEffect() : createShaderSceneEffect();
    e->clip.startBeat = 0.0f;
    e->clip.endBeat = 100000.0f;
    e->addBinding(BindSceneProgram, sceneProgram);
    e->addBinding(BindProbe, 0);
    e->addBinding(BindParticleProgram, 65535);
    e->addBinding(BindTexture, 65535);
    return e;
}

}  // namespace

// Kept by hand: a new branch in install needs its name added here as well.
const char* names() { return "ground spheres tunnel rocket"; }

bool install(const std::string& name) {
    DemoState& s = demoState();
    Effect* e = nullptr;
    // Starting position for the probe; a branch overrides just the components that differ, so
    // ground ends up with 8, 3, 8.
    float probe[3] = {0.0f, 3.0f, 0.0f};
    if (name == "ground") {
        // Rocket on its launch platform, seen from low on the pad.
        e = makeEffect(2, 38);
        addMesh(e, 0, 32);
        addMesh(e, 5, 35);
        addRocketTextures(e);
        addRocketTextures(e);
        set(CameraPosition, {14.0f, 3.0f, 17.0f});
        set(CameraForward, {-0.62f, 0.18f, -0.76f});
        set(CameraFov, {55.0f});
        set(MeshPosition, {0.0f, 0.0f, 0.0f});
        set(GlowMeshPosition, {0.0f, 0.0f, 0.0f});
        probe[0] = 8.0f;
        probe[2] = 8.0f;
    } else if (name == "rocket") {
        // The mesh pass up close: materials of the rocket.
        e = makeEffect(2, 38);
        addMesh(e, 0, 32);
        addMesh(e, 5, 35);
        addRocketTextures(e);
        addRocketTextures(e);
        set(CameraPosition, {4.5f, 6.5f, 6.0f});
        set(CameraForward, {-0.55f, 0.05f, -0.83f});
        set(CameraFov, {50.0f});
        set(MeshPosition, {0.0f, 0.0f, 0.0f});
        set(GlowMeshPosition, {0.0f, 0.0f, 0.0f});
        probe[0] = 5.0f;
        probe[1] = 5.0f;
        probe[2] = 5.0f;
    } else if (name == "spheres") {
        // Two planets, the light sphere and the laser, the saucer in front.
        e = makeEffect(2, 39);
        addMesh(e, 6, 33);
        // The second pair is still added, with 65535 for both mesh and program, so this shot makes
        // the same number of addMesh calls as ground and rocket.
        addMesh(e, 65535, 65535);
        addRocketTextures(e);
        addRocketTextures(e);
        set(CameraPosition, {0.0f, 4.0f, 14.0f});
        set(CameraForward, {0.0f, -0.05f, -1.0f});
        set(CameraFov, {60.0f});
        set(RingMeshPosition, {3.0f, 4.0f, 4.0f});
        set(RingMeshForward, {0.3f, 0.0f, -1.0f});
        set(RingMeshScale, {0.6f});
        set(SpherePositionA, {-9.0f, 8.0f, -30.0f});
        set(SpherePositionB, {14.0f, 12.0f, -45.0f});
        set(SphereRadius, {8.0f});
        set(LightSpherePosition, {-2.0f, 3.0f, -4.0f});
        set(LaserOrigin, {-2.0f, 3.0f, -4.0f});
        set(Cx, {-0.45f, 0.3f, -1.0f, 0.0f});
        set(SunAzimuth, {140.0f});
        set(SunElevation, {14.0f});
        probe[2] = 4.0f;
    } else if (name == "tunnel") {
        // Flying down the tunnel behind the rocket.
        e = makeEffect(2, 40);
        // Mesh 0 is drawn with program 34 here instead of 32, and the shot places it through the
        // Emitter parameters rather than MeshPosition.
        addMesh(e, 0, 34);
        addMesh(e, 65535, 65535);
        addRocketTextures(e);
        addRocketTextures(e);
        set(CameraPosition, {0.6f, 1.9f, 9.0f});
        set(CameraForward, {-0.05f, -0.04f, -1.0f});
        set(CameraFov, {65.0f});
        // Lying along the tunnel, nose away from the camera.
        set(EmitterPosition, {0.0f, 1.6f, 1.0f});
        set(EmitterForward, {0.0f, 1.0f, 0.0f});
        set(EmitterUp, {0.0f, 0.0f, -1.0f});
        set(EmitterScale, {0.35f});
        probe[1] = 1.5f;
    } else {
        // Leaves before anything in the demo state has been touched, so an unknown name keeps the
        // loaded timeline intact.
        return false;
    }
    // Runs after the branch has added all its bindings.
    e->init();
    s.effects.clear();
    s.effects.push(e);
    s.clips.clear();
    // The clip list points into the effect itself, so the effect must live as long as the list is
    // used.
    s.clips.push(&e->clip);
    // Without any probe the chosen position is simply not used. Capture beat 1 falls inside the
    // effect's clip.
    if (s.envProbes.count() > 0) {
        for (int j = 0; j < 3; ++j) s.envProbes[0]->position[j] = probe[j];
        s.envProbes[0]->captureBeat = 1.0f;
    }
    // Only the probe the shot uses is rendered.
    while (s.envProbes.count() > 1) {
        // Copies the first pointer into a fresh array and assigns that back, so the loop body runs
        // at most once.
        GrowArray<EnvProbe*> first;
        first.push(s.envProbes[0]);
        s.envProbes = first;
    }
    resetParamsToDefaults();
    return true;
}

}  // namespace looks
