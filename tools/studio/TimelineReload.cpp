/*
 * Finds the timeline's TOML files, compiles their text and puts the result in place of the running
 * timeline. swapTimeline is the centre: it reads and checks everything first and touches the
 * shared demo state only at the end, handing back the texts it compiled. effectSource and
 * clipPlaces take such texts and lead from an effect or clip of the show back to the file and line
 * it came from, so they depend on the same file order. syntaxError and withSuggestions make the
 * messages more exact on the way.
 */
#include "TimelineReload.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <toml++/toml.h>

#include "TimelineCompiler.h"
#include "content/ParamCatalogue.h"
#include "timeline/Effect.h"
#include "timeline/ProjectReader.h"
#include "timeline/Timeline.h"

namespace studio {

namespace fs = std::filesystem;

// The order of the list matters beyond this function: effectSource and clipPlaces number effects
// and clips by walking the files in the order given.
bool timelineSources(const std::string& dir, std::vector<std::string>* files, std::string* error) {
    files->clear();
    std::ifstream list(dir + "/sources.cmake");
    if (list) {
        std::ostringstream s;
        s << list.rdbuf();
        std::string text = s.str();
        // Comments out, then: set(TIMELINE_SOURCES a.toml b.toml ...)
        text = std::regex_replace(text, std::regex("#[^\n]*"), "");
        std::smatch m;
        // The capture runs to the first closing bracket, line breaks included, and is then split
        // at white space: "set(TIMELINE_SOURCES a.toml b.toml)" gives two paths under dir.
        if (!std::regex_search(text, m, std::regex(R"(set\s*\(\s*TIMELINE_SOURCES\s+([^)]*)\))"))) {
            *error = dir + "/sources.cmake: error: no set(TIMELINE_SOURCES ...)";
            return false;
        }
        std::istringstream names(m[1].str());
        std::string name;
        while (names >> name) files->push_back(dir + "/" + name);
    } else {
        // A directory that cannot be opened gives an empty iteration here, not an exception, and
        // so ends in the "no timeline sources" error below.
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
            if (e.path().extension() == ".toml") files->push_back(e.path().string());
        // Directory iteration has no specified order; sorting makes the effect order repeatable.
        std::sort(files->begin(), files->end());
    }
    if (files->empty()) {
        *error = dir + ": error: no timeline sources";
        return false;
    }
    return true;
}

std::vector<std::string> effectNames(const std::vector<std::string>& files) {
    std::vector<std::string> names;
    for (const std::string& path : files) {
        toml::table root;
        try {
            root = toml::parse_file(path);
        } catch (const toml::parse_error&) {
            continue;
        }
        if (const toml::array* effects = root["effect"].as_array()) {
            for (const toml::node& node : *effects) {
                const toml::table* t = node.as_table();
                std::string name;
                if (const toml::node* n = t != nullptr ? t->get("name") : nullptr) name = n->value_or(std::string());
                // An entry without a usable name still takes its place, so that names stay in step
                // with the effects of the files that parse. The number counts from 0 over all
                // files: a nameless third effect becomes "effect 2".
                if (name.empty()) name = "effect " + std::to_string(names.size());
                names.push_back(name);
            }
        }
    }
    return names;
}

namespace {

// What a file looked like at one moment. Two equal stamps are taken to mean that it was not
// written to in between.
struct FileStamp {
    int64_t time = 0;
    uintmax_t size = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::string& path) {
    // With an error code the calls do not throw on a missing file but return fixed failure values,
    // so a file that disappears gets a stamp unlike the one it had.
    std::error_code ec;
    FileStamp s;
    s.time = static_cast<int64_t>(fs::last_write_time(path, ec).time_since_epoch().count());
    s.size = fs::file_size(path, ec);
    return s;
}

// Only three rows of the table are kept: row is being filled for the first i letters of a, before
// belongs to i - 1 and before2 to i - 2. With a empty the loop does not run and the result is b's
// length, from the first row.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // Levenshtein with adjacent transpositions, one row at a time.
    std::vector<std::size_t> before2(b.size() + 1), before(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) before[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({before[j] + 1, row[j - 1] + 1, before[j - 1] + cost});
            // Two neighbouring letters swapped count as one mistake, not two: "zentih" is at
            // distance 1 from "zenith".
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before2[j - 2] + 1);
        }
        // Moves the rows on by one without copying. The finished row ends up in before, which is
        // why the result is read from there; row gets old contents that the next pass overwrites.
        before2.swap(before);
        before.swap(row);
    }
    return before[b.size()];
}

}  // namespace

bool effectSource(const std::vector<std::string>& files, const std::map<std::string, std::string>& texts, int index,
                  std::string* file, int* local) {
    int first = 0;
    for (const std::string& path : files) {
        const auto it = texts.find(path);
        // A file whose text is absent or does not parse ends the search: its number of effects is
        // unknown, and each index after it would be off.
        if (it == texts.end()) return false;
        toml::table root;
        try {
            root = toml::parse(std::string_view(it->second), std::string_view(path));
        } catch (const toml::parse_error&) {
            return false;
        }
        const toml::array* effects = root["effect"].as_array();
        const int count = effects != nullptr ? static_cast<int>(effects->size()) : 0;
        // first is the show index of this file's first effect. With 3 effects in the first file
        // and 2 in the second, index 4 is found in the second file with first = 3, so local is 1.
        if (index >= first && index < first + count) {
            *file = path;
            *local = index - first;
            return true;
        }
        first += count;
    }
    return false;
}

std::vector<ClipPlace> clipPlaces(const std::vector<std::string>& files,
                                  const std::map<std::string, std::string>& texts) {
    // Kept apart until the end because the show has the effects' clips of all files before the
    // first separate clip. Here a file without text or with a syntax error is passed over, so the
    // places are in step with the show only when all files parse.
    std::vector<ClipPlace> effects, clips;
    for (const std::string& path : files) {
        const auto it = texts.find(path);
        if (it == texts.end()) continue;
        toml::table root;
        try {
            root = toml::parse(std::string_view(it->second), std::string_view(path));
        } catch (const toml::parse_error&) {
            continue;
        }
        const std::string name = fs::path(path).filename().string();
        auto place = [&name](const toml::table& t, const std::string& label) {
            ClipPlace p{name, label, {}};
            if (const toml::array* tracks = t["track"].as_array())
                for (const toml::node& n : *tracks) {
                    const toml::table* track = n.as_table();
                    const toml::node* param = track != nullptr ? track->get("param") : nullptr;
                    // One entry for each track, even without a param key, so that an index into
                    // trackLines is also the track's index in the source. The line is that of the
                    // param value when there is one, else that of the track itself.
                    p.trackLines.push_back(static_cast<int>((param != nullptr ? param->source() : n.source()).begin.line));
                }
            return p;
        };
        if (const toml::array* list = root["effect"].as_array())
            for (const toml::node& n : *list)
                if (const toml::table* t = n.as_table()) effects.push_back(place(*t, (*t)["name"].value_or(std::string("effect"))));
        if (const toml::array* list = root["clip"].as_array())
            for (const toml::node& n : *list)
                if (const toml::table* t = n.as_table()) {
                    const int64_t repeat = std::max<int64_t>(1, (*t)["repeat"].value_or(int64_t{1}));
                    for (int64_t r = 0; r < repeat; ++r)
                        clips.push_back(place(*t, "clip " + name + ":" + std::to_string(t->source().begin.line) +
                                                      (repeat > 1 ? " #" + std::to_string(r + 1) : "")));
                }
    }
    effects.insert(effects.end(), clips.begin(), clips.end());
    return effects;
}

std::string syntaxError(const std::string& name, const std::string& text) {
    try {
        const toml::table parsed = toml::parse(std::string_view(text), std::string_view(name));
        (void)parsed;
        return "";
    } catch (const toml::parse_error& e) {
        const std::string what(e.description());
        std::size_t line = e.source().begin.line;
        // The parser stops at the first token after an array element that
        // was neither followed by a comma nor closed. When that token opens
        // its line, the mistake is at the end of the last line before it
        // that holds more than blanks and comments.
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        // True when the first upTo characters hold nothing but blanks or a comment; npos asks
        // about the whole line.
        auto blank = [](const std::string& l, std::size_t upTo) {
            for (std::size_t k = 0; k < std::min(upTo, l.size()); ++k) {
                if (l[k] == '#') return true;
                if (l[k] != ' ' && l[k] != '\t' && l[k] != '\r') return false;
            }
            return true;
        };
        const std::size_t column = e.source().begin.column;
        if (what.find("expected comma or closing") != std::string::npos && line >= 2 && line <= lines.size() &&
            blank(lines[line - 1], column - 1)) {
            std::size_t previous = line - 1;
            while (previous >= 1 && blank(lines[previous - 1], std::string::npos)) --previous;
            if (previous >= 1) line = previous;
        }
        return name + ":" + std::to_string(line) + ": error: " + what;
    }
}

std::vector<std::string> nearestNames(const std::string& name, const std::vector<std::string>& known,
                                      std::size_t count) {
    // Near: at most a third of the name's letters wrong (at least two), or
    // the same last part under another group ("zenith" of "sky.zenith").
    const std::size_t limit = std::max<std::size_t>(2, name.size() / 3);
    const std::size_t dot = name.rfind('.');
    const std::string tail = dot == std::string::npos ? name : name.substr(dot + 1);
    std::vector<std::pair<std::size_t, std::string>> near;
    for (const std::string& k : known) {
        std::size_t d = editDistance(name, k);
        const std::size_t kd = k.rfind('.');
        // Lowered to the limit and no further, so these come after names that are closer in
        // spelling. "zenith" and "sky.zenith" are 4 apart with a limit of 2, and the match is let
        // in at 2.
        if (d > limit && kd != std::string::npos && k.substr(kd + 1) == tail) d = limit;
        if (d <= limit) near.push_back({d, k});
    }
    // Stable, so that names equally far away keep the order they have in known.
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < near.size() && i < count; ++i) names.push_back(near[i].second);
    return names;
}

std::string withSuggestions(const std::string& error) {
    static const std::string marker = "unknown parameter '";
    const std::size_t at = error.find(marker);
    if (at == std::string::npos) return error;
    const std::size_t start = at + marker.size();
    const std::size_t end = error.find('\'', start);
    if (end == std::string::npos) return error;
    std::vector<std::string> known;
    for (const ParamInfo& info : paramCatalogue) known.push_back(info.name);
    const std::vector<std::string> near = nearestNames(error.substr(start, end - start), known);
    if (near.empty()) return error;
    std::string list;
    for (const std::string& n : near) list += (list.empty() ? "'" : ", '") + n + "'";
    // The hint goes right after the closing quote, and whatever followed the name in the message
    // is kept. An error without the marker, or with no near name, has already been returned
    // unchanged.
    return error.substr(0, end + 1) + " (did you mean " + list + "?)" + error.substr(end + 1);
}

// Each early return comes before clearTimeline, except the one after a failed parse, and so leaves
// the running timeline in use. Any new check belongs before that call too. The caller tells the
// outcomes apart by ok, unsettled, shorter and error.
TimelineSwap swapTimeline(const std::vector<std::string>& files,
                          const std::map<std::string, std::string>* holdShorter) {
    TimelineSwap swap;
    // Each file read whole, between two looks at it that agree.
    std::vector<timeline_compiler::Source> sources(files.size());
    std::vector<FileStamp> stamps(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        stamps[i] = stampOf(files[i]);
        if (!timeline_compiler::readSource(files[i], sources[i], swap.error)) return swap;
        // Equal stamps alone are not enough: the text must also have the length the stamp gives,
        // or the read caught only part of the file.
        if (!(stampOf(files[i]) == stamps[i]) || sources[i].text.size() != stamps[i].size) {
            swap.unsettled = true;
            swap.error.clear();
            return swap;
        }
    }
    // Looked up by source.name, the key that swap.texts is filled with, so the texts of an earlier
    // swap can be passed in. A file not in the map, or of the same or greater length, goes
    // through.
    if (holdShorter != nullptr)
        for (const timeline_compiler::Source& source : sources)
            if (const auto it = holdShorter->find(source.name);
                it != holdShorter->end() && source.text.size() < it->second.size()) {
                swap.shorter = true;
                return swap;
            }
    // Done ahead of the compiler so that a missing comma is reported at the line syntaxError works
    // out.
    for (const timeline_compiler::Source& source : sources) {
        swap.error = syntaxError(source.name, source.text);
        if (!swap.error.empty()) return swap;
    }
    timeline_compiler::Result result;
    const bool compiled = timeline_compiler::compileSources(sources, result);
    // Copied before the result is looked at, so a failed compilation reports its warnings as well.
    swap.warnings = result.warnings;
    if (!compiled) {
        swap.error = withSuggestions(result.error);
        return swap;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Compiling takes time, and a file saved meanwhile makes the result out of date. The
        // warnings go too, as they speak of the old text.
        if (!(stampOf(files[i]) == stamps[i])) {
            swap.unsettled = true;
            swap.warnings.clear();
            return swap;
        }
    }
    const encoder::Encoded& data = result.data;
    if (const char* problem =
            checkProjectData(data.ints.data(), data.ints.size(), data.floats.data(), data.floats.size(),
                             effectFactories.count())) {
        swap.error = "timeline: error: the compiled data does not fit: " + std::string(problem);
        return swap;
    }
    clearTimeline();
    const char* problem = nullptr;
    if (!parseProjectArrays(data.ints.data(), data.ints.size(), data.floats.data(), data.floats.size(), &problem)) {
        // Checked above; cannot happen.
        swap.error = "timeline: error: " + std::string(problem != nullptr ? problem : "the data does not fit");
        return swap;
    }
    DemoState& s = demoState();
    // Only after the parse, which fills the list of effects that this loop walks.
    for (int32_t i = 0; i < s.effects.count(); ++i) s.effects[i]->init();
    swap.ok = true;
    for (timeline_compiler::Source& source : sources) swap.texts[source.name] = std::move(source.text);
    swap.effects = s.effects.count();
    swap.clips = s.clips.count();
    return swap;
}

}  // namespace studio
