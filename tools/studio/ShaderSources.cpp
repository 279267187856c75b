/*
 * Turns shader files into program texts and keeps the running programs in step with them. The
 * assembler puts includes in place and numbers the files, and those numbers let mapInfoLog() turn
 * compiler messages back into file names. ShaderLibrary::open() must come first: it finds the file
 * behind each stage and notes what each program depends on. The rebuild calls then use those
 * tables, and rebuild() renews a program's dependencies and error each time.
 */
#include "ShaderSources.h"

#include <fstream>
#include <regex>
#include <sstream>

#include "PassTimer.h"
#include "StageFiles.h"
#include "gpu/ProgramReload.h"
#include "graph/RenderGraph.h"
#include "timeline/Timeline.h"

namespace studio {
namespace {

constexpr int MaxIncludeDepth = 32;

bool readText(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

struct Assembler {
    const std::string& root;
    AssembledStage& out;

    int sourceNumber(const std::string& path) {
        // A file included twice keeps its first number. The stage file is added first and so gets
        // 0.
        for (std::size_t i = 0; i < out.files.size(); ++i)
            if (out.files[i] == path) return static_cast<int>(i);
        out.files.push_back(path);
        return static_cast<int>(out.files.size()) - 1;
    }

    // Appends the file; false when it (or an include) cannot be read.
    bool add(const std::string& path, int depth, const std::string& from, int fromLine) {
        // The number is given before the file is read, so a missing file is still listed in
        // out.files. It thereby becomes a dependency, and creating it later triggers a rebuild.
        const int number = sourceNumber(path);
        std::string text;
        if (!readText(root + "/" + path, &text)) {
            if (from.empty())
                out.error = path + ": error: cannot read the file";
            else
                out.error = from + ":" + std::to_string(fromLine) + ": error: cannot read included file " + path;
            return false;
        }
        // The stage file is at depth 0, so 32 nested levels pass and the next one fails. This is
        // also what ends a file that includes itself.
        if (depth > MaxIncludeDepth) {
            out.error = from + ":" + std::to_string(fromLine) + ": error: includes nest too deeply";
            return false;
        }
        // The quoted path is taken relative to the root folder, not to the including file.
        static const std::regex include(R"re(^\s*#include\s+"([^"]+)".*$)re");
        std::istringstream lines(text);
        std::string line;
        int lineNumber = 0;
        out.text += "#line 1 " + std::to_string(number) + "\n";
        while (std::getline(lines, line)) {
            ++lineNumber;
            std::smatch m;
            if (std::regex_match(line, m, include)) {
                // The innermost failure has already set out.error, and the levels above pass it on
                // without replacing it.
                if (!add(m[1].str(), depth + 1, path, lineNumber)) return false;
                out.text += "#line " + std::to_string(lineNumber + 1) + " " + std::to_string(number) + "\n";
            } else {
                out.text += line;
                out.text += '\n';
            }
        }
        return true;
    }
};

std::string embeddedFile(const char* text) {
    // Compares addresses, not contents: the program table and this list point at the same embedded
    // arrays.
    for (int i = 0; i < stageFileCount; ++i)
        if (stageFiles[i].text == text) return stageFiles[i].path;
    return "";
}

// Render-once passes drawn with the program draw again with the new one.
void redrawOncePasses(int32_t program) {
    // Such a pass would otherwise keep the picture made by the old program. The mark is cleared on
    // the inner node, since a timing wrapper hands the drawing on to it.
    for (RenderGraph* graph : {demoState().postGraph, demoState().sceneGraph}) {
        if (graph == nullptr) continue;
        for (GraphNode* node : graph->nodes) {
            GraphNode* pass = innerNode(node);
            if (pass->renderOnce && pass->program() == program) pass->rendered = false;
        }
    }
}

}  // namespace

AssembledStage assembleStage(const std::string& root, const std::string& path) {
    AssembledStage out;
    Assembler a{root, out};
    // A failure drops the partial text but keeps the error and the file list, which the caller
    // still needs for its dependencies.
    if (!a.add(path, 0, "", 0)) out.text.clear();
    return out;
}

std::string significantLines(const std::string& text) {
    std::string out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line.compare(first, 5, "#line") == 0) continue;
        // Kept lines are copied whole, so a change of indentation counts as a difference.
        out += line;
        out += '\n';
    }
    return out;
}

std::string mapInfoLog(const std::string& log, const std::vector<std::string>& files, const std::string& prefix,
                       const std::string& fallback) {
    // Mesa: "0:12(3): error: ...", others: "0(12) : error ...".
    static const std::regex mesa(R"(^\s*(\d+):(\d+)\(\d+\):\s*(.*)$)");
    static const std::regex other(R"(^\s*(\d+)\((\d+)\)\s*:\s*(.*)$)");
    std::string out;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::smatch m;
        if (std::regex_match(line, m, mesa) || std::regex_match(line, m, other)) {
            // "0:12(3): error: x" with files[0] "shaders/a.frag" becomes "shaders/a.frag:12:
            // error: x"; the column is dropped. A number beyond the list gets the fallback name.
            const std::size_t number = std::stoul(m[1].str());
            const std::string file = number < files.size() ? files[number] : fallback;
            out += prefix + file + ":" + m[2].str() + ": " + m[3].str() + "\n";
        } else {
            out += prefix + fallback + ": " + line + "\n";
        }
    }
    return out;
}

void ShaderLibrary::open(const std::string& root, const std::string& shownRoot) {
    root_ = root;
    shownRoot_ = shownRoot;
    stageFiles_.assign(ProgramTableSize, std::vector<std::string>(ShaderStageCount));
    dependencies_.assign(ProgramTableSize, {});
    errors_.assign(ProgramTableSize, "");
    for (int32_t p = 0; p < ProgramTableSize; ++p) {
        const ProgramRecord& record = programTable[p];
        for (int32_t s = 0; s < ShaderStageCount; ++s) {
            if ((record.stageMask & StageBit[s]) == 0) continue;
            stageFiles_[p][s] = embeddedFile(stageSources[s][record.sourceIndex[s]]);
            if (stageFiles_[p][s].empty()) continue;
            // Assembled only to learn which files it reads; the text is discarded and nothing is
            // compiled here.
            const AssembledStage stage = assembleStage(root_, stageFiles_[p][s]);
            dependencies_[p].insert(stage.files.begin(), stage.files.end());
        }
    }
}

bool ShaderLibrary::rebuild(int32_t p) {
    const ProgramRecord& record = programTable[p];
    std::vector<AssembledStage> stages(ShaderStageCount);
    const char* texts[ShaderStageCount] = {};
    std::set<std::string> files;
    std::string failure;
    for (int32_t s = 0; s < ShaderStageCount; ++s) {
        if ((record.stageMask & StageBit[s]) == 0) continue;
        if (stageFiles_[p][s].empty()) {
            texts[s] = stageSources[s][record.sourceIndex[s]];  // not from a file: stays as embedded
            continue;
        }
        stages[s] = assembleStage(root_, stageFiles_[p][s]);
        files.insert(stages[s].files.begin(), stages[s].files.end());
        if (!stages[s].error.empty()) failure += shownRoot_ + stages[s].error + "\n";
        // The pointer stays good until the build because stages has its full size from the start
        // and this entry is not changed again.
        texts[s] = stages[s].text.c_str();
    }
    // Stored even when assembly failed, so that mending an included file brings the program back
    // here.
    if (!files.empty()) dependencies_[p] = files;
    ProgramBuildLog log;
    // With a file unreadable the compiler is not called at all, and the program in use stays.
    if (failure.empty() && !rebuildProgram(p, texts, &log)) {
        for (int32_t s = 0; s < ShaderStageCount; ++s) {
            if (log.stage[s].empty()) continue;
            // Source numbers start from 0 in each stage, so each log is read against its own
            // stage's file list.
            std::vector<std::string> named;
            for (const std::string& f : stages[s].files) named.push_back(shownRoot_ + f);
            failure += mapInfoLog(log.stage[s], named, "", shownRoot_ + stageFiles_[p][s]);
        }
        // A link message belongs to no single file. The empty list sends numbered lines to the
        // fallback, which names the program and its fragment file.
        if (!log.link.empty())
            failure += mapInfoLog(log.link, {}, "", "program " + std::to_string(p) + " (" + shownRoot_ +
                                                       stageFiles_[p][StageFragment] + ")");
    }
    // On success this is the empty string, which clears an earlier error.
    errors_[p] = failure;
    if (!failure.empty()) return false;
    redrawOncePasses(p);
    return true;
}

int ShaderLibrary::rebuildUsing(const std::set<std::string>& changed) {
    int rebuilt = 0;
    for (int32_t p = 0; p < ProgramTableSize; ++p) {
        bool uses = false;
        for (const std::string& f : changed) uses = uses || dependencies_[p].count(f) > 0;
        if (uses && rebuild(p)) ++rebuilt;
    }
    return rebuilt;
}

int ShaderLibrary::rebuildStale() {
    int rebuilt = 0;
    for (int32_t p = 0; p < ProgramTableSize; ++p) {
        const ProgramRecord& record = programTable[p];
        bool stale = false;
        for (int32_t s = 0; s < ShaderStageCount && !stale; ++s) {
            if ((record.stageMask & StageBit[s]) == 0 || stageFiles_[p][s].empty()) continue;
            const AssembledStage stage = assembleStage(root_, stageFiles_[p][s]);
            // A stage that cannot be read counts as stale too, so that rebuild() runs and records
            // its error.
            stale = !stage.error.empty() || significantLines(stage.text) !=
                                                significantLines(stageSources[s][record.sourceIndex[s]]);
        }
        if (stale && rebuild(p)) ++rebuilt;
    }
    return rebuilt;
}

std::string ShaderLibrary::errors() const {
    std::string all;
    std::set<std::string> seen;  // programs sharing a file report its error once
    for (const std::string& e : errors_)
        if (!e.empty() && seen.insert(e).second) all += e;
    return all;
}

bool ShaderLibrary::hasErrors() const {
    for (const std::string& e : errors_)
        if (!e.empty()) return true;
    return false;
}

}  // namespace studio
