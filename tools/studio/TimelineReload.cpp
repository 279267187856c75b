/*
 * Finds the timeline's source files, names their effects and replaces the running timeline with a
 * fresh compile of them. timelineSources() returns the path list in the form the other two
 * functions take, and the order of that list decides the effect order in both. swapTimeline()
 * compiles and checks into local data, and touches the shared DemoState only once both have
 * succeeded.
 */
#include "TimelineReload.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <toml++/toml.h>

#include "TimelineCompiler.h"
#include "timeline/Effect.h"
#include "timeline/ProjectReader.h"
#include "timeline/Timeline.h"

namespace studio {

namespace fs = std::filesystem;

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
        // A sources.cmake without this set() is an error; the directory scan is not tried instead.
        // The list runs to the first ')' and is split at white space.
        if (!std::regex_search(text, m, std::regex(R"(set\s*\(\s*TIMELINE_SOURCES\s+([^)]*)\))"))) {
            *error = dir + "/sources.cmake: error: no set(TIMELINE_SOURCES ...)";
            return false;
        }
        std::istringstream names(m[1].str());
        std::string name;
        while (names >> name) files->push_back(dir + "/" + name);
    } else {
        std::error_code ec;
        // With ec the iterator does not throw when the directory cannot be opened; the range is
        // then empty and the check below reports it.
        for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
            if (e.path().extension() == ".toml") files->push_back(e.path().string());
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
                // names.size() runs on across files, so the number is a position in the whole
                // list: after three names, a nameless effect becomes "effect 3".
                if (name.empty()) name = "effect " + std::to_string(names.size());
                names.push_back(name);
            }
        }
    }
    return names;
}

TimelineSwap swapTimeline(const std::vector<std::string>& files) {
    TimelineSwap swap;
    timeline_compiler::Result result;
    const bool compiled = timeline_compiler::compileFiles(files, result);
    // Copied before the result is checked, so a failed compile still delivers its warnings.
    swap.warnings = result.warnings;
    if (!compiled) {
        swap.error = result.error;
        return swap;
    }
    const encoder::Encoded& data = result.data;
    if (const char* problem =
            checkProjectData(data.ints.data(), data.ints.size(), data.floats.data(), data.floats.size(),
                             effectFactories.count())) {
        swap.error = "timeline: error: the compiled data does not fit: " + std::string(problem);
        return swap;
    }
    // The old timeline goes here, so checks that may reject the new data belong above this line.
    clearTimeline();
    const char* problem = nullptr;
    if (!parseProjectArrays(data.ints.data(), data.ints.size(), data.floats.data(), data.floats.size(), &problem)) {
        // Checked above; cannot happen.
        swap.error = "timeline: error: " + std::string(problem != nullptr ? problem : "the data does not fit");
        return swap;
    }
    DemoState& s = demoState();
    for (int32_t i = 0; i < s.effects.count(); ++i) s.effects[i]->init();
    swap.ok = true;
    swap.effects = s.effects.count();
    swap.clips = s.clips.count();
    return swap;
}

}  // namespace studio
