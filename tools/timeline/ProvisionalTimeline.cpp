// Writes a provisional project description: 33 effects over 818 beats with
// simple camera paths and parameter pulses, until the authored timeline
// replaces it. Usage: provisional-timeline OUTPUT.cpp
#include <cmath>
#include <cstdio>

#include "ProjectEncoder.h"
#include "content/ParamCatalogue.h"

using namespace encoder;

namespace {

// The largest 16-bit number, written as a binding's value where an effect leaves that binding
// empty.
constexpr int None = 65535;
// 32 scene effects plus the end effect, which main adds after its loop.
constexpr int EffectCount = 33;
constexpr int StandaloneClipCount = 330;

// Deterministic pseudo-random numbers in 0..1.
struct Random {
    // The fixed seed makes every run write the same timeline.
    uint32_t state = 0x2545F491u;
    float next() {
        // Unsigned arithmetic wraps at 32 bits, and the generator relies on that.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, so dividing by 2^24 gives a number from 0 up to
        // but not including 1.
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

KeySpec key(float time, std::vector<float> values, uint8_t flags = 0) {
    KeySpec k;
    k.time = time;
    k.values = std::move(values);
    k.tangentFlags = flags;
    return k;
}

// The multiple-of-4 test comes first, and indices 14 and 26 are not multiples of 4, so the cases
// never compete. Over indices 0 to 31 this gives eight effects of kind 4, two of kind 3 and 22 of
// kind 2.
int kindOf(int index) {
    if (index % 4 == 0) return 4;                // ShaderSceneEffect: 0, 4, ..., 28
    if (index == 14 || index == 26) return 3;    // FourMeshSceneEffect
    return 2;                                    // TwoMeshSceneEffect
}

// The mesh goes in before its program, the same order in which the timeline compiler writes a
// slot.
void addMeshSlot(EffectSpec& effect, int mesh, int program) {
    effect.bindings.push_back({9, mesh});
    effect.bindings.push_back({10, program});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: provisional-timeline OUTPUT.cpp\n");
        return 2;
    }
    ProjectSpec project;
    addCatalogueParameters(project);

    Random random;
    const int sceneEffects = EffectCount - 1;
    for (int i = 0; i < sceneEffects; ++i) {
        EffectSpec effect;
        effect.factory = kindOf(i);
        effect.clip.startBeat = 24.0f * static_cast<float>(i);
        // Each effect runs a quarter beat into the next: effect 0 covers 0 to 24.25 and effect 1
        // starts at 24. The last scene effect, from 744, stops exactly where the end effect
        // starts.
        effect.clip.endBeat = i == sceneEffects - 1 ? 794.0f : 24.0f * static_cast<float>(i + 1) + 0.25f;
        effect.clip.interpolation = 2;
        const float length = effect.clip.endBeat - effect.clip.startBeat;
        const float angle = static_cast<float>(i) * 0.7f;
        TrackSpec position{8, {}};
        // Four keys, evenly spread from 0 to the clip's length, move along a circle of radius 6 in
        // steps of 0.15 radians while the height climbs from 1.5 to 2.4.
        for (int k = 0; k < 4; ++k) {
            const float a = angle + 0.15f * static_cast<float>(k);
            position.keys.push_back(key(length * static_cast<float>(k) / 3.0f,
                                        {6.0f * std::sin(a), 1.5f + 0.3f * static_cast<float>(k),
                                         6.0f * std::cos(a)}));
        }
        // The horizontal part points from the position back to the circle's axis. The last
        // position is 3 * 0.15 = 0.45 radians further on, hence the same offset here.
        TrackSpec forward{9, {key(0.0f, {-std::sin(angle), -0.1f, -std::cos(angle)}),
                              key(length, {-std::sin(angle + 0.45f), -0.15f, -std::cos(angle + 0.45f)})}};
        TrackSpec fov{11, {key(0.0f, {60.0f}), key(length, {50.0f})}};
        effect.clip.tracks = {position, forward, fov};

        effect.bindings.push_back({3, 38 + i % 3});
        effect.bindings.push_back({1, i % 5});
        effect.bindings.push_back({4, i % 3 == 1 ? 37 : None});
        effect.bindings.push_back({8, i % 8 == 3 ? 6 : None});
        // Kind 4 has no mesh slots. For the others all mesh and program pairs come first, then
        // four textures per slot; effect 14 gets meshes 6, 7, 0, 1 with programs 34, 35, 32, 33.
        if (effect.factory != 4) {
            const int slots = effect.factory == 3 ? 4 : 2;
            for (int k = 0; k < slots; ++k) addMeshSlot(effect, (i + k) % 8, 32 + (i + k) % 4);
            for (int k = 0; k < slots; ++k) {
                for (int texture : {0, 3, 1, 5}) effect.bindings.push_back({8, texture});
            }
        }
        project.effects.push_back(effect);
    }
    EffectSpec end;
    end.factory = 0;
    end.clip.startBeat = 794.0f;
    end.clip.endBeat = 818.0f;
    project.effects.push_back(end);

    // Standalone clips: pulses and sweeps on the other parameters.
    const int interpolations[4] = {0, 1, 2, 4};
    for (int j = 0; j < StandaloneClipCount; ++j) {
        ClipSpec clip;
        const int owner = j % sceneEffects;
        // Clips are dealt out to the scene effects in turn, each full round starting two beats
        // later. Clip 33 belongs to effect 1 and starts at 24 + 2 = 26.
        clip.startBeat = 24.0f * static_cast<float>(owner) + 2.0f * static_cast<float>(j / sceneEffects);
        clip.endBeat = clip.startBeat + 4.0f;
        clip.interpolation = interpolations[j % 4];
        clip.blendMode = j % 7 == 3 ? 2 : 0;
        const int trackCount = 1 + j % 3;
        for (int t = 0; t < trackCount; ++t) {
            TrackSpec track;
            // Stays within 19 to ParamCount - 1, so these clips never touch the camera parameters
            // 8, 9 and 11 set above.
            track.paramIndex = 19 + (j * 7 + t * 31) % (ParamCount - 19);
            const int components = paramCatalogue[track.paramIndex].componentCount;
            // Some tracks are left without keys on purpose of coverage by the rule (j + t) % 11 ==
            // 5; the rest get two to four.
            const int keyCount = (j + t) % 11 == 5 ? 0 : 2 + (j + t) % 3;
            for (int k = 0; k < keyCount; ++k) {
                std::vector<float> values;
                // Multiplying clips get factors from 0.8 to 1.2, which stay near the value they
                // scale; the others get 0 to 1.
                for (int c = 0; c < components; ++c)
                    values.push_back(clip.blendMode == 2 ? 0.8f + 0.4f * random.next() : random.next());
                // Every thirteenth clip has its first key before the clip starts, and a fourth
                // key, at 4.5, lies past the four-beat window.
                const float time = k == 0 && j % 13 == 0 ? -0.5f : 1.5f * static_cast<float>(k);
                // Flags are set whatever the interpolation; encode writes them only for clips of
                // interpolation 4.
                track.keys.push_back(key(time, values, static_cast<uint8_t>(k % 4)));
            }
            clip.tracks.push_back(track);
        }
        project.clips.push_back(clip);
    }

    const Encoded data = encode(project);
    std::string error;
    if (!writeSource(data, argv[1], "tools/timeline/ProvisionalTimeline.cpp", &error)) {
        std::fprintf(stderr, "provisional-timeline: %s\n", error.c_str());
        return 1;
    }
    std::printf("provisional timeline: %s\n", sizeReport(data).c_str());
    return 0;
}
