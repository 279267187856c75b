#include "scenes/SceneEffects.h"

#include <new>

// The drawing bodies arrive with the scene programs; until then the scene
// kinds read their program binding and draw nothing.

void MeshEffect::render(float, float, bool) {}

void ShaderSceneEffect::init() { program = lookupBinding(clip, BindSceneProgram, 0); }
void ShaderSceneEffect::activate() {}
void ShaderSceneEffect::frame(float localTime, float time) { render(localTime, time, false); }
void ShaderSceneEffect::render(float, float, bool) {}
void TwoMeshSceneEffect::render(float, float, bool) {}
void FourMeshSceneEffect::render(float, float, bool) {}

Effect* createMeshEffect() { return new (std::nothrow) MeshEffect(); }
Effect* createShaderSceneEffect() { return new (std::nothrow) ShaderSceneEffect(); }
Effect* createTwoMeshSceneEffect() { return new (std::nothrow) TwoMeshSceneEffect(); }
Effect* createFourMeshSceneEffect() { return new (std::nothrow) FourMeshSceneEffect(); }
