/*
 * Turns TOML timeline sources into one project and encodes that into the integer and float arrays.
 * Each source is parsed and checked table by table, its effects and clips joining those of the
 * sources before it. Checks that need the whole show run once after the last source, just before
 * encoding. Lists kept beside the project remember where each effect and clip was written, index
 * for index, so that late errors can still name a file and line. The first error is thrown and
 * ends the compilation, while warnings collect in the result and do not stop it.
 */
#include "TimelineCompiler.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <toml++/toml.h>

#include "content/ParamCatalogue.h"

namespace timeline_compiler {
namespace {

using encoder::ClipSpec;
using encoder::EffectSpec;
using encoder::KeySpec;
using encoder::TrackSpec;

// Marks an empty binding. Indices from lookup stay below small limits, so a real one never equals
// it.
constexpr int None = 65535;
// Plain program indices must be below this, including programs that have no entry in programNames.
constexpr int ProgramCount = 45;
constexpr int ProbeCount = 5;
// Counts are 16-bit fields in the project data.
constexpr std::size_t MaxCount = 65535;
// Beats (window edges, repeat steps, key times) lie within this distance of
// 0; far beyond any show, near enough that differences stay exact to 1/16.
constexpr double MaxBeats = 1000000.0;
// A timeline source is a small text file.
constexpr std::uintmax_t MaxSourceBytes = std::uintmax_t(64) << 20;

// The numbers become EffectSpec::factory, and compileEffect tests them directly: 0 is the end
// effect, 2 and up need a scene program. Renumbering here means changing those tests too.
const std::map<std::string, int>& kindNames() {
    static const std::map<std::string, int> names = {
        {"End", 0}, {"Mesh", 1}, {"TwoMeshScene", 2}, {"FourMeshScene", 3}, {"ShaderScene", 4}};
    return names;
}

// Readable names of the programs the timeline binds; plain indices work too.
const std::map<std::string, int>& programNames() {
    static const std::map<std::string, int> names = {
        {"sprite", 31},          {"mesh.material", 32},    {"mesh.rings", 33},   {"mesh.emissive", 34},
        {"mesh.glow", 35},       {"particles.planes", 36}, {"particles.emitter", 37},
        {"scene.ground", 38},    {"scene.spheres", 39},    {"scene.tunnel", 40},
    };
    return names;
}

// Covers 0 to 7; the limit of 8 passed to lookup in compileEffect has to grow along with this
// table.
const std::map<std::string, int>& meshNames() {
    static const std::map<std::string, int> names = {
        {"rocketship13", 0},     {"rocketship_nodoorsorgun", 1}, {"rocketship_lasergun", 2}, {"rocketship_doorL", 3},
        {"rocketship_doorR", 4}, {"launchplatform", 5},          {"ufo1", 6},                {"spacestation2", 7},
    };
    return names;
}

// Shared by overlays and mesh slot textures. Both lookups pass a limit of 7, which has to follow
// the size of this table.
const std::map<std::string, int>& textureNames() {
    static const std::map<std::string, int> names = {
        {"rocketship_base", 0},     {"rocketship_ao", 1},       {"overlay", 2}, {"rocketship_bump", 3},
        {"rocketship_emission", 4}, {"rocketship_material", 5}, {"greetings", 6},
    };
    return names;
}

// Parameter names to catalogue indices, built once.
const std::map<std::string, int>& paramNames() {
    static const std::map<std::string, int> names = [] {
        std::map<std::string, int> map;
        // The index must be the entry's position in paramCatalogue, because track() uses it to
        // subscript the catalogue again.
        for (const ParamInfo& info : paramCatalogue) map[info.name] = info.index;
        return map;
    }();
    return names;
}

const std::map<std::string, int>& blendNames() {
    static const std::map<std::string, int> names = {{"Set", 0}, {"Add", 1}, {"Multiply", 2}};
    return names;
}

// Number 4 is special: encode stores tangent flags for these clips alone, and track() rejects
// flags on any other.
const std::map<std::string, int>& interpolationNames() {
    static const std::map<std::string, int> names = {
        {"Step", 0}, {"Linear", 1}, {"CatmullRom", 2}, {"CosineBlend", 3}, {"Hermite", 4}};
    return names;
}

// Carries a finished message, place included, from any depth of the compiler up to compileSources,
// which catches it.
struct CompileError {
    std::string message;
};

// Serves one compilation: compileText once per source, in order, then finish once. The object
// keeps its lists between sources, so effect names and positions count across all files. After a
// CompileError the project may be half filled, so neither method should be called again.
class Compiler {
public:
    // Keeps a reference, so the Result must outlive the compiler.
    explicit Compiler(Result& result) : result_(result) {}

    void compileText(const std::string& path, const std::string& text) {
        path_ = path;
        // Kept so that a show without a single effect still has a place to report.
        if (firstPlace_.file.empty()) firstPlace_ = Place{path, 1, 0};
        toml::table root;
        try {
            // The parser's exception is turned into a CompileError, so syntax errors take the same
            // form and the same way out as the compiler's own.
            root = toml::parse(text, path);
        } catch (const toml::parse_error& e) {
            throw CompileError{path + ":" + std::to_string(e.source().begin.line) + ": error: " +
                               std::string(e.description())};
        }
        // Rejecting unknown sections turns a misspelt heading into an error instead of silently
        // dropping its contents.
        for (auto&& [key, node] : root) {
            const std::string k(key.str());
            if (k != "effect" && k != "clip") fail(node, "unknown section '" + k + "' (expected [[effect]] or [[clip]])");
        }
        const toml::array* effects = root["effect"].as_array();
        const toml::array* clips = root["clip"].as_array();
        if ((!effects || effects->empty()) && (!clips || clips->empty()))
            throw CompileError{path + ":1: error: no [[effect]] or [[clip]] in this file"};
        // Effects and clips keep their source order, which is also their order in the encoded
        // arrays.
        if (effects) {
            for (const toml::node& node : *effects) compileEffect(table(node, "effect"));
        }
        if (clips) {
            for (const toml::node& node : *clips) compileClip(table(node, "clip"));
        }
    }

    // Neighbours, the show's end and the probes depend on effects that may come from different
    // sources, so they can only be checked here. Encoding comes last, which leaves result_.data
    // empty after any error.
    void finish() {
        auto& project = result_.project;
        encoder::addCatalogueParameters(project);
        checkNeighbours();
        checkShowWindows();
        for (int p = 0; p < ProbeCount; ++p) {
            const float beat = ProbeBeats[p];
            bool covered = false;
            // An effect covers its start beat but not its end beat: one from 0 to 24 does not
            // cover a probe at 24. The end effect never counts, having no scene to capture.
            for (const EffectSpec& e : project.effects)
                covered |= e.factory != 0 && e.clip.startBeat <= beat && beat < e.clip.endBeat;
            if (!covered)
                throw CompileError{"timeline: error: probe " + std::to_string(p) + " is captured at beat " + number(beat) +
                                   ", but no scene effect covers that beat"};
        }
        // Index MaxCount is the first effect too many, so the message points at the one that broke
        // the limit.
        if (project.effects.size() > MaxCount)
            throw CompileError{where(effectPlaces_[MaxCount]) + ": error: more than " + std::to_string(MaxCount) +
                               " effects"};
        // The check above guarantees at most MaxCount effects, so the subtraction cannot wrap.
        // With 33 effects the clip named is index 65502, the 65536th entry of both lists together.
        if (project.effects.size() + project.clips.size() > MaxCount)
            throw CompileError{where(clipPlaces_[MaxCount - project.effects.size()]) + ": error: more than " +
                               std::to_string(MaxCount) + " clips (effects included)"};
        // Establishes what encode requires, since encode casts to 16 bits without checking.
        if (const std::string problem = encoder::countProblem(project); !problem.empty())
            throw CompileError{"timeline: error: " + problem + " do not fit the project data's 16-bit fields"};
        result_.data = encoder::encode(project);
    }

private:
    // Being noreturn lets callers use a node or an optional right after the check, and lets lookup
    // end without a return.
    [[noreturn]] void fail(const toml::node& node, const std::string& what) const {
        throw CompileError{path_ + ":" + std::to_string(node.source().begin.line) + ": error: " + what};
    }

    // Where a clip or an effect was written: file, line and, for repeated
    // clips, which repeat.
    struct Place {
        std::string file;
        int line = 0;
        int64_t repeat = 0;  // 0: the clip as written
    };

    static std::string where(const Place& p) { return p.file + ":" + std::to_string(p.line); }

    // The stored repeat counts from 0 and the text from 1: 0 gives nothing, 2 gives " (repeat 3)".
    static std::string repeatText(const Place& p) {
        return p.repeat > 0 ? " (repeat " + std::to_string(p.repeat + 1) + ")" : "";
    }

    // Can be const although it adds to the warnings, because result_ is a reference.
    void warn(const toml::node& node, const std::string& what) const {
        result_.warnings.push_back(path_ + ":" + std::to_string(node.source().begin.line) + ": warning: " + what);
    }

    // A number of beats that fits the data: finite and within MaxBeats.
    double beatValue(const toml::node& node, const std::string& what) const {
        std::optional<double> v = node.value<double>();
        if (!v) fail(node, what + " must be a number of beats");
        // TOML can spell inf and nan, and a nan would pass the range comparison, so finiteness is
        // tested separately.
        if (!std::isfinite(*v) || std::fabs(*v) > MaxBeats)
            fail(node, what + " " + number(*v) + " is out of range (at most " + number(MaxBeats) + " beats either way)");
        return *v;
    }

    static std::string number(double v) {
        char text[32];
        // %g keeps six significant digits, so 24.25 prints as it is and MaxBeats as 1e+06. The
        // text is for messages only.
        std::snprintf(text, sizeof text, "%g", v);
        return text;
    }

    const toml::table& table(const toml::node& node, const char* what) const {
        const toml::table* t = node.as_table();
        if (!t) fail(node, std::string(what) + " must be a table");
        return *t;
    }

    // A new field must be added to its caller's list as well as read, or sources using it are
    // rejected. The error points at the field itself.
    void allowOnly(const toml::table& t, std::initializer_list<const char*> keys, const char* what) const {
        for (auto&& [key, node] : t) {
            bool known = false;
            for (const char* k : keys) known |= key.str() == k;
            if (!known) fail(node, std::string("unknown field '") + std::string(key.str()) + "' in " + what);
        }
    }

    float beats(const toml::table& t, const char* key, bool required, float fallback = 0.0f) const {
        const toml::node* node = t.get(key);
        if (!node) {
            // An absent field has no line of its own, so the error points at the table that lacks
            // it.
            if (required) fail(t, std::string("missing '") + key + "'");
            return fallback;
        }
        return static_cast<float>(beatValue(*node, std::string("'") + key + "'"));
    }

    // A key value: any number a float holds.
    float keyValue(const toml::node& node, const char* what) const {
        std::optional<double> v = node.value<double>();
        if (!v) fail(node, what);
        // The range is checked while the number is still a double, because converting one beyond a
        // float's range is undefined behaviour.
        if (!std::isfinite(*v) || std::fabs(*v) > static_cast<double>(FLT_MAX))
            fail(node, "key value " + number(*v) + " is out of range (a finite number within +-" +
                           number(static_cast<double>(FLT_MAX)) + ")");
        return static_cast<float>(*v);
    }

    // A name from the table or a plain index below limit.
    int lookup(const toml::node& node, const std::map<std::string, int>& names, int limit, const char* what) const {
        // A string is only ever taken as a name: "38" in quotes is looked up in the table and
        // rejected, while a bare 38 is an index.
        if (auto s = node.value<std::string>()) {
            auto it = names.find(*s);
            if (it == names.end()) fail(node, std::string("unknown ") + what + " '" + *s + "'");
            return it->second;
        }
        if (auto i = node.value<int64_t>()) {
            // Compared as 64-bit, before the cast to int could cut a huge number down to one that
            // looks valid.
            if (*i < 0 || *i >= limit)
                fail(node, std::string(what) + " " + std::to_string(*i) + " is out of range (0 to " +
                               std::to_string(limit - 1) + ")");
            return static_cast<int>(*i);
        }
        fail(node, std::string(what) + " must be a name or an index");
    }

    int optionalBinding(const toml::table& t, const char* key, const std::map<std::string, int>& names, int limit,
                        const char* what) const {
        const toml::node* node = t.get(key);
        if (!node) return None;
        // Tested before lookup, which would reject "none" as an unknown name. Leaving the field
        // out and writing "none" mean the same.
        if (auto s = node->value<std::string>(); s && *s == "none") return None;
        return lookup(*node, names, limit, what);
    }

    // An absent field leaves the ClipSpec default, Set and Linear. Must run before tracks, which
    // reads the interpolation to judge tangent flags.
    void clipModes(const toml::table& t, ClipSpec& clip) const {
        if (const toml::node* n = t.get("blend")) clip.blendMode = lookup(*n, blendNames(), 3, "blend mode");
        if (const toml::node* n = t.get("interpolation"))
            clip.interpolation = lookup(*n, interpolationNames(), 5, "interpolation");
    }

    // Must run before tracks, which compares key times with the window's length. A window of zero
    // length passes; one that ends before it starts, or starts before beat 0, does not.
    void window(const toml::table& t, ClipSpec& clip) const {
        clip.startBeat = beats(t, "start", true);
        clip.endBeat = beats(t, "end", true);
        if (clip.endBeat < clip.startBeat)
            fail(t, "the window ends (" + number(clip.endBeat) + ") before it starts (" + number(clip.startBeat) + ")");
        if (clip.startBeat < 0.0f)
            fail(t, "the window starts at beat " + number(clip.startBeat) + ", before the show (beat 0)");
    }

    void tracks(const toml::table& t, ClipSpec& clip) const {
        const toml::node* node = t.get("track");
        // A clip without tracks is accepted and encoded with a track count of 0.
        if (!node) return;
        const toml::array* list = node->as_array();
        if (!list) fail(*node, "'track' must be a list of [[...track]] tables");
        if (list->size() > MaxCount)
            fail(*node, std::to_string(list->size()) + " tracks in one clip, at most " + std::to_string(MaxCount));
        for (const toml::node& item : *list) clip.tracks.push_back(track(table(item, "track"), clip));
    }

    // Reads the clip's window and interpolation but does not change it. The track comes back
    // whole, or a CompileError is thrown.
    TrackSpec track(const toml::table& t, const ClipSpec& clip) const {
        allowOnly(t, {"param", "keys"}, "track");
        TrackSpec track;
        const toml::node* paramNode = t.get("param");
        if (!paramNode) fail(t, "track without 'param'");
        auto name = paramNode->value<std::string>();
        if (!name) fail(*paramNode, "'param' must be a parameter name");
        auto it = paramNames().find(*name);
        if (it == paramNames().end()) fail(*paramNode, "unknown parameter '" + *name + "'");
        track.paramIndex = it->second;
        // encode writes key values as one flat run without a count per key, so a key with too few
        // or too many values would shift all that follow. That is why each key is held to this
        // number.
        const int components = paramCatalogue[track.paramIndex].componentCount;
        const toml::node* keysNode = t.get("keys");
        if (!keysNode) return track;  // a track without keys applies the defaults
        const toml::array* keys = keysNode->as_array();
        if (!keys) fail(*keysNode, "'keys' must be a list of [time, value] pairs");
        if (keys->size() > MaxCount)
            fail(*keysNode, std::to_string(keys->size()) + " keys in one track, at most " + std::to_string(MaxCount));
        // Key times count from the clip's start, so the window to compare them with is 0 to this
        // length.
        const float length = clip.endBeat - clip.startBeat;
        bool warnedOutside = false;
        for (const toml::node& keyNode : *keys) {
            const toml::array* key = keyNode.as_array();
            if (!key || key->size() < 2 || key->size() > 3)
                fail(keyNode, "a key is [time, value] or [time, value, tangent flags]");
            KeySpec spec;
            spec.time = static_cast<float>(beatValue(*key->get(0), "a key's time"));
            const toml::node& value = *key->get(1);
            if (const toml::array* values = value.as_array()) {
                for (const toml::node& v : *values) spec.values.push_back(keyValue(v, "key values must be numbers"));
            } else if (value.is_number()) {
                // A bare number stands for a list of one, so it suits parameters with a single
                // component.
                spec.values.push_back(keyValue(value, "a key's value must be a number or a list of numbers"));
            } else {
                fail(value, "a key's value must be a number or a list of numbers");
            }
            if (static_cast<int>(spec.values.size()) != components)
                fail(keyNode, "parameter '" + *name + "' has " + std::to_string(components) + " component" +
                                  (components == 1 ? "" : "s") + ", but this key gives " +
                                  std::to_string(spec.values.size()));
            if (key->size() == 3) {
                auto flags = key->get(2)->value<int64_t>();
                if (!flags || *flags < 0 || *flags > 3) fail(keyNode, "tangent flags must be 0 to 3");
                // encode would drop the flags of any other clip, so the author hears about it
                // here.
                if (clip.interpolation != 4) fail(keyNode, "tangent flags are only used by Hermite clips");
                spec.tangentFlags = static_cast<uint8_t>(*flags);
            }
            // Compared as floats, the way they are stored: 1000 and 1000.00001 differ in the
            // source but round to the same float, and are rejected. The negated test also turns
            // down equal times.
            if (!track.keys.empty() && !(spec.time > track.keys.back().time))
                fail(keyNode, "key times must increase within a track (" + number(spec.time) + " after " +
                                  number(track.keys.back().time) + ")");
            // Keys outside the window still shape the curve inside it, so
            // they may be meant; one warning per track.
            if (!warnedOutside && (spec.time < 0.0f || spec.time > length)) {
                warnedOutside = true;
                warn(keyNode, "key at " + number(spec.time) + " beats lies outside its clip (0 to " + number(length) +
                                  " beats from the clip's start); it is never reached");
            }
            track.keys.push_back(spec);
        }
        return track;
    }

    // Builds the clip part first, then the bindings, then checks the name, and only then adds the
    // effect to the project and the lists, so a failure leaves those untouched by this effect.
    void compileEffect(const toml::table& t) {
        allowOnly(t,
                  {"name", "kind", "start", "end", "scene", "probe", "particles", "overlay", "blend",
                   "interpolation", "mesh", "track"},
                  "effect");
        EffectSpec effect;
        const toml::node* kind = t.get("kind");
        if (!kind) fail(t, "effect without 'kind'");
        effect.factory = lookup(*kind, kindNames(), 5, "effect kind");
        window(t, effect.clip);
        clipModes(t, effect.clip);
        tracks(t, effect.clip);
        if (effect.factory == 0) {
            // Refused rather than ignored, since an end effect is encoded without bindings. It may
            // still carry tracks.
            for (const char* key : {"scene", "probe", "particles", "overlay", "mesh"})
                if (const toml::node* n = t.get(key)) fail(*n, std::string("the end effect takes no '") + key + "'");
        } else {
            std::vector<std::pair<int, int>>& b = effect.bindings;
            const bool scene = effect.factory >= 2;
            if (scene) {
                const toml::node* program = t.get("scene");
                if (!program) fail(t, "a scene effect needs its 'scene' program");
                b.push_back({3, lookup(*program, programNames(), ProgramCount, "program")});
            } else if (const toml::node* n = t.get("scene")) {
                fail(*n, "a mesh effect has no scene program");
            }
            // These three are always pushed, empty ones as None, so they keep the same order in
            // every effect but the end. The probe gets an empty name table and can only be given
            // by index.
            b.push_back({1, optionalBinding(t, "probe", {}, ProbeCount, "probe")});
            b.push_back({4, optionalBinding(t, "particles", programNames(), ProgramCount, "program")});
            b.push_back({8, optionalBinding(t, "overlay", textureNames(), 7, "texture")});
            // Kind 2 has two slots, kind 4 none, and kinds 1 and 3 four. This is an upper limit;
            // fewer slots are accepted.
            const int maxSlots = effect.factory == 2 ? 2 : effect.factory == 4 ? 0 : 4;
            // Each slot holds the mesh, its program, then four textures. They are gathered first
            // because the bindings are not written slot by slot.
            std::vector<std::array<int, 6>> slots;
            if (const toml::node* meshes = t.get("mesh")) {
                const toml::array* list = meshes->as_array();
                if (!list) fail(*meshes, "'mesh' must be a list of [[effect.mesh]] tables");
                if (static_cast<int>(list->size()) > maxSlots)
                    fail(*meshes, "this kind of effect has " + std::to_string(maxSlots) + " mesh slots, not " +
                                      std::to_string(list->size()));
                for (const toml::node& item : *list) {
                    const toml::table& m = table(item, "mesh slot");
                    allowOnly(m, {"mesh", "program", "textures"}, "mesh slot");
                    std::array<int, 6> slot{};
                    const toml::node* mesh = m.get("mesh");
                    const toml::node* program = m.get("program");
                    if (!mesh || !program) fail(m, "a mesh slot needs 'mesh' and 'program'");
                    slot[0] = lookup(*mesh, meshNames(), 8, "mesh");
                    slot[1] = lookup(*program, programNames(), ProgramCount, "program");
                    // A slot without 'textures' keeps four empty ones, so each slot adds exactly
                    // four texture bindings.
                    for (int k = 0; k < 4; ++k) slot[2 + k] = None;
                    if (const toml::node* textures = m.get("textures")) {
                        const toml::array* tl = textures->as_array();
                        // All four positions must be written out, with "none" for a gap, since a
                        // texture's place in the list decides its place in the slot.
                        if (!tl || tl->size() != 4) fail(*textures, "'textures' must list four textures");
                        for (int k = 0; k < 4; ++k) {
                            const toml::node& tn = *tl->get(static_cast<size_t>(k));
                            auto s = tn.value<std::string>();
                            slot[2 + k] = s && *s == "none" ? None : lookup(tn, textureNames(), 7, "texture");
                        }
                    }
                    slots.push_back(slot);
                }
            }
            // All mesh and program pairs go before any texture: two slots give 9, 10, 9, 10 and
            // then eight times 8. The overlay uses key 8 too, so only the order tells it from the
            // slots' textures.
            for (const auto& slot : slots) {
                b.push_back({9, slot[0]});
                b.push_back({10, slot[1]});
            }
            for (const auto& slot : slots)
                for (int k = 0; k < 4; ++k) b.push_back({8, slot[2 + k]});
        }
        const toml::node* name = t.get("name");
        if (name) {
            // The name is how the tools, the labels and the messages tell
            // effects apart: two effects may not share one.
            const std::optional<std::string> text = name->value<std::string>();
            if (!text) fail(*name, "'name' must be a string");
            // Looks through the effects of all sources so far. Made-up names are skipped, so an
            // author may call an effect "effect 3" even where an unnamed one goes by that name in
            // messages.
            for (std::size_t i = 0; i < names_.size(); ++i)
                if (named_[i] && names_[i] == *text)
                    fail(*name, "effect name '" + *text + "' is taken already (by the effect at " +
                                    where(effectPlaces_[i]) + ")");
        }
        // From here to the end of the method every list grows by one, which keeps index i the same
        // effect in all of them and in project.effects. The checks look places and names up by
        // that index.
        named_.push_back(name != nullptr);
        // The made-up name uses the effect's index, counted from 0 across all sources.
        names_.push_back(name ? name->value_or(std::string("?")) : std::string("effect ") +
                                                                     std::to_string(result_.project.effects.size()));
        lines_.push_back(t.source().begin.line);
        files_.push_back(path_);
        effectPlaces_.push_back(Place{path_, static_cast<int>(t.source().begin.line), 0});
        result_.project.effects.push_back(effect);
    }

    // Expands 'repeat' right away: the project holds separate clips, each with its own copy of the
    // tracks, and nothing of the repetition reaches the encoded data.
    void compileClip(const toml::table& t) {
        allowOnly(t, {"start", "end", "blend", "interpolation", "repeat", "every", "track"}, "clip");
        ClipSpec clip;
        window(t, clip);
        clipModes(t, clip);
        tracks(t, clip);
        // Counts the clip as written too, so 1 means no extra copy.
        int64_t repeat = 1;
        float every = 0.0f;
        if (const toml::node* n = t.get("repeat")) {
            auto r = n->value<int64_t>();
            if (!r || *r < 1 || *r > 1000) fail(*n, "'repeat' must be a count from 1 to 1000");
            repeat = *r;
            every = beats(t, "every", true);
        } else if (const toml::node* n = t.get("every")) {
            fail(*n, "'every' needs 'repeat'");
        }
        for (int64_t i = 0; i < repeat; ++i) {
            ClipSpec copy = clip;
            // Worked out from the first clip each time rather than by adding to the last copy, so
            // rounding does not build up. Start 16 with a step of 4 puts the third clip at 24.
            copy.startBeat = clip.startBeat + every * static_cast<float>(i);
            copy.endBeat = clip.endBeat + every * static_cast<float>(i);
            // window() has checked only the clip as written. A negative step is allowed as long as
            // no copy starts before 0: from 8 in steps of -4, three clips fit and a fourth fails.
            if (copy.startBeat < 0.0f)
                fail(t, "repeat " + std::to_string(i + 1) + " of this clip starts at beat " + number(copy.startBeat) +
                            ", before the show (beat 0)");
            result_.project.clips.push_back(copy);
            // One place per copy, so clipPlaces_ matches project.clips index for index.
            clipPlaces_.push_back(Place{path_, static_cast<int>(t.source().begin.line), i});
        }
    }

    // Neighbouring effects (in time) may overlap by at most one beat.
    void checkNeighbours() const {
        const auto& effects = result_.project.effects;
        // Sorts indices instead of the effects, whose order must keep matching names_, files_ and
        // lines_. The stable sort leaves effects with equal starts in source order.
        std::vector<size_t> order;
        for (size_t i = 0; i < effects.size(); ++i) order.push_back(i);
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return effects[a].clip.startBeat < effects[b].clip.startBeat;
        });
        // Adjacent pairs are enough: any later effect starts no earlier than the next one, so it
        // cannot overlap this one by more.
        for (size_t i = 1; i < order.size(); ++i) {
            const EffectSpec& before = effects[order[i - 1]];
            const EffectSpec& after = effects[order[i]];
            // A gap gives a negative number and passes. Ending at 24.25 with the next start at 24
            // is 0.25 and passes too, as does exactly 1.
            const float overlap = before.clip.endBeat - after.clip.startBeat;
            if (overlap > 1.0f)
                throw CompileError{files_[order[i]] + ":" + std::to_string(lines_[order[i]]) + ": error: effect '" +
                                   names_[order[i]] + "' starts at beat " + number(after.clip.startBeat) +
                                   ", " + number(overlap) + " beats before '" + names_[order[i - 1]] +
                                   "' ends (at most 1 beat of overlap)"};
        }
    }

    // Nothing may start at or after the end effect's start: the show is over
    // by then and it would never be seen.
    void checkShowWindows() const {
        const auto& project = result_.project;
        // With several end effects the earliest one ends the show. Later ones are not reported,
        // because the loop below skips them.
        std::optional<float> showEnd;
        for (const EffectSpec& e : project.effects)
            if (e.factory == 0 && (!showEnd || e.clip.startBeat < *showEnd)) showEnd = e.clip.startBeat;
        if (!showEnd) {
            // Without it the show never ends: the last picture would stay on
            // the screen for good.
            const Place place = effectPlaces_.empty() ? firstPlace_ : effectPlaces_.back();
            throw CompileError{where(place) + ": error: the show has no end effect (an [[effect]] of kind \"End\" "
                               "where the show ends)"};
        }
        const std::string after = ", at or after the end of the show (beat " + number(*showEnd) + ", where the end effect starts)";
        for (std::size_t i = 0; i < project.effects.size(); ++i) {
            const EffectSpec& e = project.effects[i];
            // Only the start counts here; an effect that starts in time may run a little past the
            // end, within the overlap checkNeighbours allows.
            if (e.factory != 0 && e.clip.startBeat >= *showEnd)
                throw CompileError{where(effectPlaces_[i]) + ": error: effect '" + names_[i] + "' starts at beat " +
                                   number(e.clip.startBeat) + after};
        }
        for (std::size_t i = 0; i < project.clips.size(); ++i) {
            // Each copy of a repeated clip is tested by itself. With the end at 794, a clip at 700
            // repeated every 50 beats fails on its third copy, at 800, and the message says so.
            if (project.clips[i].startBeat >= *showEnd)
                throw CompileError{where(clipPlaces_[i]) + ": error: clip" + repeatText(clipPlaces_[i]) +
                                   " starts at beat " + number(project.clips[i].startBeat) + after};
        }
    }

    Result& result_;
    // The source being compiled; fail and warn put it before the line number, so it must be set
    // before any table is read.
    std::string path_;
    // Runs parallel to project.effects, as names_, named_, files_ and lines_ do.
    std::vector<Place> effectPlaces_;
    std::vector<Place> clipPlaces_;
    std::vector<std::string> names_;
    std::vector<bool> named_;  // false where names_ holds a stand-in ("effect 3")
    Place firstPlace_;         // line 1 of the first source
    std::vector<std::string> files_;
    std::vector<int> lines_;
};

}  // namespace

namespace {

// A message on one line: names and strings from the sources may hold line
// breaks or other control characters, which are written as escapes.
std::string oneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Bytes of 0x80 and above are negative where char is signed; the cast lets UTF-8 text pass
        // through unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            // Room for a backslash, x, two digits and the terminator; a tab becomes \x09.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", u);
            out += escape;
        }
    }
    return out;
}

}  // namespace

// Clears the result, so nothing of an earlier run remains. On failure the error is set and the
// data stays empty, but the project may hold what was compiled before the error. Only CompileError
// is caught; other exceptions pass through to the caller.
bool compileSources(const std::vector<Source>& sources, Result& result) {
    result = Result{};
    Compiler compiler(result);
    bool compiled = true;
    try {
        for (const Source& source : sources) compiler.compileText(source.name, source.text);
        compiler.finish();
    } catch (const CompileError& e) {
        result.error = oneLine(e.message);
        compiled = false;
    }
    // Runs after success and failure alike, since warnings from before an error are kept.
    for (std::string& warning : result.warnings) warning = oneLine(warning);
    return compiled;
}

// Fills source only on success; otherwise error holds a complete message starting with the path.
bool readSource(const std::string& path, Source& source, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
        error = path + ": error: cannot read the file (no such file)";
        return false;
    }
    // Checked before opening, so that a directory gets a clear message and a pipe is not waited
    // on.
    if (!fs::is_regular_file(status)) {
        error = path + ": error: cannot read the file (" +
                (fs::is_directory(status) ? "is a directory" : "is not a regular file") + ")";
        return false;
    }
    // The size is checked before reading, so an oversized file is turned down without being
    // loaded.
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > MaxSourceBytes) {
        error = path + ": error: cannot read the file (larger than 64 MiB)";
        return false;
    }
    // Binary mode keeps the bytes as they are on every platform, line ends included.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file sets the failure state on text, not on in, so it gets through here and is
    // rejected by compileText for having no effect or clip.
    if (!in) {
        error = path + ": error: cannot read the file";
        return false;
    }
    source.name = path;
    source.text = text.str();
    return true;
}

// Reads all files before compiling any, so an unreadable last file is reported ahead of mistakes
// in the first. The first failure stops the reading and leaves a result holding nothing but the
// error.
bool compileFiles(const std::vector<std::string>& paths, Result& result) {
    std::vector<Source> sources(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::string error;
        if (!readSource(paths[i], sources[i], error)) {
            result = Result{};
            result.error = error;
            return false;
        }
    }
    return compileSources(sources, result);
}

}  // namespace timeline_compiler
