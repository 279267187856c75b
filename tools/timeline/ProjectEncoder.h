// Encodes a timeline into the two linked-in project arrays (integers and
// floats) and writes them as C++ source. Shared by the timeline generators
// and the tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "content/ParamCatalogue.h"
#include "platform/WholeFile.h"

namespace encoder {

struct KeySpec {
    float time = 0.0f;  // beats from the clip's start
    std::vector<float> values;
    uint8_t tangentFlags = 0;
};

struct TrackSpec {
    int paramIndex = 0;
    std::vector<KeySpec> keys;
};

struct ClipSpec {
    int blendMode = 0;
    int interpolation = 1;
    float startBeat = 0.0f;
    float endBeat = 1.0f;
    std::vector<TrackSpec> tracks;
};

struct EffectSpec {
    int factory = 0;
    ClipSpec clip;
    std::vector<std::pair<int, int>> bindings;  // key, value (65535 = none)
};

struct ProjectSpec {
    std::vector<EffectSpec> effects;
    std::vector<ClipSpec> clips;  // standalone clips, after the effects' own
    std::vector<int> componentCounts;
    std::vector<float> defaults;  // all parameters' defaults in index order
};

// The parameter section: every parameter of the catalogue with its defaults.
inline void addCatalogueParameters(ProjectSpec& project) {
    for (const ParamInfo& info : paramCatalogue) {
        project.componentCounts.push_back(info.componentCount);
        for (int j = 0; j < info.componentCount; ++j) project.defaults.push_back(info.defaults[j]);
    }
}

struct Encoded {
    std::vector<uint16_t> ints;
    std::vector<float> floats;
    // Sizes for reports: effects, clips, parameters, floats of parameters,
    // tracks, keys, tangent flags, bindings, key values.
    size_t e = 0, n = 0, p = 0, s = 0, t = 0, k = 0, f = 0, b = 0, v = 0;
};

// The counts and numbers the integer array holds are 16-bit fields. Returns
// an empty string when the project fits them, else what does not.
inline std::string countProblem(const ProjectSpec& project) {
    constexpr size_t Max = 65535;
    const size_t clipCount = project.effects.size() + project.clips.size();
    if (project.effects.size() > Max) return std::to_string(project.effects.size()) + " effects";
    if (clipCount > Max) return std::to_string(clipCount) + " clips (effects included)";
    if (project.componentCounts.size() > Max) return std::to_string(project.componentCounts.size()) + " parameters";
    for (int c : project.componentCounts)
        if (c < 0 || static_cast<size_t>(c) > Max) return "a component count of " + std::to_string(c);
    auto clipProblem = [&](const ClipSpec& clip) -> std::string {
        if (clip.tracks.size() > Max) return std::to_string(clip.tracks.size()) + " tracks in one clip";
        for (const TrackSpec& track : clip.tracks) {
            if (track.keys.size() > Max) return std::to_string(track.keys.size()) + " keys in one track";
            if (track.paramIndex < 0 || static_cast<size_t>(track.paramIndex) > Max)
                return "parameter index " + std::to_string(track.paramIndex);
        }
        return {};
    };
    for (const EffectSpec& effect : project.effects) {
        if (effect.bindings.size() > Max) return std::to_string(effect.bindings.size()) + " bindings of one effect";
        for (const auto& [key, value] : effect.bindings)
            if (key < 0 || static_cast<size_t>(key) > Max || value < 0 || static_cast<size_t>(value) > Max)
                return "binding " + std::to_string(key) + " = " + std::to_string(value);
        if (std::string problem = clipProblem(effect.clip); !problem.empty()) return problem;
    }
    for (const ClipSpec& clip : project.clips)
        if (std::string problem = clipProblem(clip); !problem.empty()) return problem;
    return {};
}

// Lays the project out in the two arrays. The project must fit the 16-bit
// fields (countProblem gives "").
inline Encoded encode(const ProjectSpec& project) {
    Encoded out;
    std::vector<const ClipSpec*> clips;
    for (const EffectSpec& effect : project.effects) clips.push_back(&effect.clip);
    for (const ClipSpec& clip : project.clips) clips.push_back(&clip);
    auto& I = out.ints;
    auto& F = out.floats;
    out.e = project.effects.size();
    out.n = clips.size();
    out.p = project.componentCounts.size();
    I.push_back(static_cast<uint16_t>(out.e));
    I.push_back(static_cast<uint16_t>(out.n));
    I.push_back(static_cast<uint16_t>(out.p));
    for (const EffectSpec& effect : project.effects) I.push_back(static_cast<uint16_t>(effect.factory));
    for (int c : project.componentCounts) {
        I.push_back(static_cast<uint16_t>(c));
        out.s += static_cast<size_t>(c);
    }
    for (const ClipSpec* clip : clips) I.push_back(static_cast<uint16_t>(clip->blendMode));
    for (const ClipSpec* clip : clips) I.push_back(static_cast<uint16_t>(clip->interpolation));
    for (const ClipSpec* clip : clips) I.push_back(static_cast<uint16_t>(clip->tracks.size()));
    for (const ClipSpec* clip : clips)
        for (const TrackSpec& track : clip->tracks) I.push_back(static_cast<uint16_t>(track.paramIndex));
    for (const ClipSpec* clip : clips)
        for (const TrackSpec& track : clip->tracks) {
            I.push_back(static_cast<uint16_t>(track.keys.size()));
            ++out.t;
            out.k += track.keys.size();
        }
    for (const ClipSpec* clip : clips) {
        if (clip->interpolation != 4) continue;
        for (const TrackSpec& track : clip->tracks)
            for (const KeySpec& key : track.keys) {
                I.push_back(key.tangentFlags);
                ++out.f;
            }
    }
    for (const EffectSpec& effect : project.effects) I.push_back(static_cast<uint16_t>(effect.bindings.size()));
    for (const EffectSpec& effect : project.effects)
        for (const auto& binding : effect.bindings) {
            I.push_back(static_cast<uint16_t>(binding.first));
            ++out.b;
        }
    for (const EffectSpec& effect : project.effects)
        for (const auto& binding : effect.bindings) I.push_back(static_cast<uint16_t>(binding.second));

    // Floats: start deltas, durations, key time deltas, key values, defaults.
    float previousStart = 0.0f;
    for (const ClipSpec* clip : clips) {
        F.push_back(clip->startBeat - previousStart);
        previousStart = clip->startBeat;
    }
    for (const ClipSpec* clip : clips) F.push_back(clip->endBeat - clip->startBeat);
    for (const ClipSpec* clip : clips)
        for (const TrackSpec& track : clip->tracks) {
            float previous = 0.0f;
            for (const KeySpec& key : track.keys) {
                F.push_back(key.time - previous);
                previous = key.time;
            }
        }
    for (const ClipSpec* clip : clips)
        for (const TrackSpec& track : clip->tracks)
            for (const KeySpec& key : track.keys)
                for (float value : key.values) {
                    F.push_back(value);
                    ++out.v;
                }
    for (float value : project.defaults) F.push_back(value);
    return out;
}

// The arrays as the text of a C++ source file.
inline std::string sourceText(const Encoded& data, const char* origin) {
    std::string text;
    char piece[96];
    auto add = [&](const char* format, auto... values) {
        std::snprintf(piece, sizeof piece, format, values...);
        text += piece;
    };
    text += std::string("// Generated by ") + origin + ". Do not edit.\n";
    text += "#include \"content/ProjectData.h\"\n\n";
    text += "const uint16_t projectDataInts[] = {";
    for (size_t i = 0; i < data.ints.size(); ++i) add("%s%u,", i % 16 == 0 ? "\n    " : " ", data.ints[i]);
    add("\n};\nconst std::size_t projectDataIntCount = %zu;\n\n", data.ints.size());
    text += "const float projectDataFloats[] = {";
    for (size_t i = 0; i < data.floats.size(); ++i) {
        char number[48];
        std::snprintf(number, sizeof number, "%.9g", static_cast<double>(data.floats[i]));
        const bool plain = std::string(number).find_first_of(".e") == std::string::npos;
        add("%s%s%sf,", i % 8 == 0 ? "\n    " : " ", number, plain ? ".0" : "");
    }
    add("\n};\nconst std::size_t projectDataFloatCount = %zu;\n", data.floats.size());
    return text;
}

// Writes the arrays as a C++ source file, whole or not at all. False, with
// error set to "cannot write PATH: REASON", when it cannot be written.
inline bool writeSource(const Encoded& data, const char* path, const char* origin, std::string* error) {
    const std::string text = sourceText(data, origin);
    platform::WholeFile file;
    return file.open(path, error) && file.write(text.data(), text.size(), error) && file.commit(error);
}

inline std::string sizeReport(const Encoded& d) {
    char line[256];
    std::snprintf(line, sizeof line, "E=%zu N=%zu P=%zu S=%zu T=%zu K=%zu F=%zu B=%zu V=%zu", d.e, d.n, d.p, d.s, d.t,
                  d.k, d.f, d.b, d.v);
    return line;
}

}  // namespace encoder
