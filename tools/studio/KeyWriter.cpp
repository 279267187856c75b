/*
 * Turns a camera key into a text change of a TOML timeline source and puts changed sources on
 * disk. keyCamera parses the text to learn where the effect, its tracks and their keys stand,
 * collects edits as byte offsets into the text it was given, applies them from the end back, and
 * parses the outcome again before handing it out; it touches no file. EditHistory does that: write
 * compares the disk with the expected bytes, replaces the file and records both texts, and undo
 * takes the newest record back under the same comparison.
 */
#include "KeyWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>
#include <toml++/toml.h>

namespace studio {

namespace fs = std::filesystem;

// The grid step is a power of two, so the result is an exact multiple in a float: 1.3 / 0.125 =
// 10.4, rounded to 10, gives 1.25. Halfway times round away from zero.
float snapKeyTime(float beats) { return std::round(beats / KeyGrid) * KeyGrid; }

float cameraKeyTime(float clipTime, float ownEnd, const std::vector<float>& keyTimes) {
    const float snapped = snapKeyTime(clipTime);
    // The grid's last step before ownEnd, with a little slack for rounding. With ownEnd 8 and keys
    // at 0, 4 and 9, a clipTime of 7.9 passes 7.875 and gives 9. If the last key is at 4 instead,
    // the search below decides.
    if (!keyTimes.empty() && clipTime >= ownEnd - KeyGrid - 1e-4f) {
        const float last = *std::max_element(keyTimes.begin(), keyTimes.end());
        if (last > ownEnd - 1e-4f) return last;
    }
    float nearest = snapped;
    // The comparison is strict, so a key exactly half a step away is left alone. A clipTime of
    // 2.66 snaps to 2.625; a key at 2.667 lies 0.042 from that, under 0.0625, and its own time is
    // returned. The distance shrinks with each hit, so the closest key wins.
    float distance = KeyGrid * 0.5f;
    for (const float t : keyTimes)
        if (std::fabs(t - snapped) < distance) {
            nearest = t;
            distance = std::fabs(t - snapped);
        }
    return nearest;
}

std::string keyNumber(float value, int decimals) {
    // Room for the largest float: a sign, 39 digits, the point and three decimals make 44
    // characters.
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
    std::string s = text;
    // Zeros are stripped only behind a decimal point, or with no decimals 100 would turn into 1.
    // 45.00 becomes 45. and then loses the point as well.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A tiny negative value ends up here: -0.0004 at three decimals prints as -0.000 and is
    // stripped to -0.
    if (s == "-0") s = "0";
    return s;
}

namespace {

// Where each line starts (byte offsets), and the offset of a line and
// column as the parser counts them (from 1, columns in characters).
struct Lines {
    std::vector<std::size_t> starts;
    // A reference, not a copy: the text must outlive this object and stay unchanged, or the
    // offsets in starts no longer fit. keyCamera edits a copy for that reason.
    const std::string& text;

    explicit Lines(const std::string& t) : text(t) {
        // There is at least one line, even in an empty text. A text that ends in a newline has an
        // empty last line: "a\nb\n" starts lines at 0, 2 and 4.
        starts.push_back(0);
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t[i] == '\n') starts.push_back(i + 1);
    }
    std::size_t count() const { return starts.size(); }
    std::size_t offset(std::size_t line, std::size_t column) const {
        // A line past the end is taken as the last one. The line must be at least 1, since 1 is
        // subtracted to index starts.
        std::size_t at = starts[std::min(line, starts.size()) - 1];
        // One step per character: after its first byte, the UTF-8 continuation bytes (10xxxxxx)
        // are skipped too. In a line that begins with a two-byte letter, column 2 is therefore
        // byte 2 of the line, not byte 1.
        for (std::size_t c = 1; c < column && at < text.size(); ++c) {
            ++at;
            while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
        }
        return at;
    }
    // The text of a line without its line end.
    std::string line(std::size_t line) const {
        const std::size_t a = starts[line - 1];
        std::size_t b = line < starts.size() ? starts[line] : text.size();
        while (b > a && (text[b - 1] == '\n' || text[b - 1] == '\r')) --b;
        return text.substr(a, b - a);
    }
    bool blankOrComment(std::size_t n) const {
        for (const char c : line(n)) {
            if (c == '#') return true;
            if (c != ' ' && c != '\t') return false;
        }
        return true;
    }
    std::string indent(std::size_t n) const {
        const std::string l = line(n);
        // On a line of nothing but blanks the search finds no end, and substr then returns the
        // whole line.
        return l.substr(0, l.find_first_not_of(" \t"));
    }
};

// The elements of an array written from text[open] = '[': where each one's
// text begins and ends, and where the closing bracket is. Comments and
// strings are stepped over.
struct ArrayText {
    // Set only when the closing bracket is reached; a text that runs out first leaves it false and
    // close at 0.
    bool ok = false;
    std::size_t close = 0;
    // An element ends just after its last character that is neither blank nor comment, so text
    // inserted there stands directly behind the value.
    std::vector<std::pair<std::size_t, std::size_t>> elements;  // [begin, end)
};

// Walks the text once with a bracket depth; only commas at depth 1 part elements. In "[[0, 1], [2,
// 3]]" with open at 0, the elements are [1, 7) and [9, 15) and close is 15; the commas inside the
// pairs lie at depth 2 and are passed over.
ArrayText scanArray(const std::string& t, std::size_t open) {
    ArrayText a;
    int depth = 1;
    std::size_t begin = std::string::npos, last = open;
    auto endElement = [&] {
        // Without a begin there was nothing since the last comma, so an empty array or a trailing
        // comma adds no element. The count then agrees with the parser's.
        if (begin != std::string::npos) a.elements.push_back({begin, last + 1});
        begin = std::string::npos;
    };
    for (std::size_t i = open + 1; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '#') {
            while (i + 1 < t.size() && t[i + 1] != '\n') ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (depth == 1 && c == ',') {
            endElement();
            continue;
        }
        if (depth == 1 && c == ']') {
            endElement();
            a.close = i;
            a.ok = true;
            return a;
        }
        if (depth == 1 && begin == std::string::npos) begin = i;
        if (c == '"' || c == '\'') {
            // Brackets, commas and # inside a string must not count. A backslash hides the next
            // character in double quotes but not in single ones, as TOML has it. The loop stops on
            // the closing quote, which becomes the element's last character so far.
            for (++i; i < t.size() && t[i] != c; ++i)
                if (c == '"' && t[i] == '\\') ++i;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            --depth;
        }
        last = i;
    }
    return a;
}

struct Edit {
    // An offset into the text as it was before any edit. With erase 0 the edit is a pure
    // insertion, and such edits at one offset are joined when they are applied.
    std::size_t at = 0;
    std::size_t erase = 0;
    std::string insert;
};

struct TrackParam {
    const char* name;
    int components;
    int decimals;
};

std::string valueText(const CameraKey& key, const char* param) {
    auto vector = [](const float* v) {
        return "[" + keyNumber(v[0], 3) + ", " + keyNumber(v[1], 3) + ", " + keyNumber(v[2], 3) + "]";
    };
    // The last return takes every name not listed above it as the field of view, so a further
    // parameter needs its own branch here as well as an entry in keyCamera's params.
    const std::string p = param;
    if (p == "camera.position") return vector(key.position);
    if (p == "camera.forward") return vector(key.forward);
    if (p == "camera.up") return vector(key.up);
    return keyNumber(key.fov, 2);
}

}  // namespace

KeyEdit keyCamera(const std::string& text, const std::string& name, int effectIndex, const CameraKey& key) {
    KeyEdit result;
    toml::table root;
    try {
        // The parsed tree serves for positions and values; the output is made from the text
        // itself, which is how comments and layout survive.
        root = toml::parse(std::string_view(text), std::string_view(name));
    } catch (const toml::parse_error& e) {
        result.error = name + ":" + std::to_string(e.source().begin.line) + ": does not parse: " +
                       std::string(e.description());
        return result;
    }
    const toml::array* effects = root["effect"].as_array();
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (effects == nullptr || effectIndex < 0 || static_cast<std::size_t>(effectIndex) >= effects->size()) {
        result.error = name + ": has no effect #" + std::to_string(effectIndex);
        return result;
    }
    const toml::table* effect = effects->get(static_cast<std::size_t>(effectIndex))->as_table();
    if (effect == nullptr) {
        result.error = name + ": effect #" + std::to_string(effectIndex) + " is not a table";
        return result;
    }
    const Lines lines(text);
    // One CRLF anywhere in the text makes the new lines end in CRLF.
    const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const std::size_t effectLine = effect->source().begin.line;

    // The effect's last line: before the next table of the file, blank and
    // comment lines (which belong to what follows) left out.
    std::size_t next = lines.count() + 1;
    for (const char* section : {"effect", "clip"}) {
        if (const toml::array* list = root[section].as_array())
            for (const toml::node& n : *list)
                if (n.source().begin.line > effectLine) next = std::min<std::size_t>(next, n.source().begin.line);
    }
    std::size_t lastLine = std::min(next - 1, lines.count());
    while (lastLine > effectLine && lines.blankOrComment(lastLine)) --lastLine;

    const toml::array* tracks = (*effect)["track"].as_array();
    std::string trackIndent = "  ";
    // New tracks are indented like the effect's first one, or by two spaces when there is none.
    if (tracks != nullptr && !tracks->empty()) trackIndent = lines.indent(tracks->get(0)->source().begin.line);

    // Missing tracks are written in this order. camera.up is left alone unless the key asks for
    // it.
    std::vector<TrackParam> params = {{"camera.position", 3, 3}, {"camera.forward", 3, 3}};
    if (key.withUp) params.push_back({"camera.up", 3, 3});
    params.push_back({"camera.fov", 1, 2});

    std::vector<Edit> edits;
    std::string newTracks;
    const std::string time = keyNumber(key.time, 3);
    int replaced = 0;
    for (const TrackParam& p : params) {
        const toml::table* track = nullptr;
        if (tracks != nullptr)
            for (const toml::node& n : *tracks)
                if (const toml::table* t = n.as_table(); t != nullptr && (*t)["param"].value_or(std::string()) == p.name)
                    track = t;  // the last one wins, as it does when the clip is applied
        const std::string element = "[" + time + ", " + valueText(key, p.name) + "]";
        if (track == nullptr) {
            // Collected rather than inserted: all missing tracks go in after the loop as one piece
            // behind the effect's last line.
            newTracks += trackIndent + "[[effect.track]]" + eol + trackIndent + "param = \"" + p.name + "\"" + eol +
                         trackIndent + "keys = [" + element + "]" + eol;
            continue;
        }
        const toml::node* keysNode = track->get("keys");
        if (keysNode == nullptr) {
            // A track without keys: its keys go on the line after its param.
            const std::size_t paramLine = (*track)["param"].node()->source().begin.line;
            // Line numbers count from 1 and starts from 0, so starts[paramLine] is already the
            // beginning of the following line. If param stands on the text's last line, the keys
            // go to the end, with a line end first when the text lacks one.
            const std::size_t at = paramLine < lines.count() ? lines.starts[paramLine] : text.size();
            edits.push_back({at, 0,
                             (at == text.size() && !text.empty() && text.back() != '\n' ? eol : "") +
                                 lines.indent(paramLine) + "keys = [" + element + "]" + eol});
            continue;
        }
        const toml::array* keys = keysNode->as_array();
        const std::size_t open = lines.offset(keysNode->source().begin.line, keysNode->source().begin.column);
        const ArrayText written = open < text.size() && text[open] == '[' ? scanArray(text, open) : ArrayText{};
        // The parser knows the values and the scan knows the bytes; element i must mean the same
        // key in both. When the counts differ the edit is refused, since it could otherwise
        // overwrite the wrong bytes.
        if (keys == nullptr || !written.ok || written.elements.size() != keys->size()) {
            result.error = name + ":" + std::to_string(keysNode->source().begin.line) + ": cannot read the keys of " +
                           p.name;
            return result;
        }
        // At most one of the two gets set. The search relies on keys in ascending time: with keys
        // at 0, 2 and 4 and a new one at 3, it stops at 4, and the new key is written in front of
        // that element.
        std::optional<std::size_t> same, after;
        for (std::size_t i = 0; i < keys->size(); ++i) {
            const toml::array* k = keys->get(i)->as_array();
            const double t = k != nullptr && !k->empty() ? k->get(0)->value_or(0.0) : 0.0;
            if (std::fabs(t - static_cast<double>(key.time)) < 1e-4) {
                same = i;
                break;
            }
            if (t > static_cast<double>(key.time)) {
                after = i;
                break;
            }
        }
        if (same) {
            // Its tangent flags stay.
            std::string replacement = element;
            // A third entry holds the tangent flags. The new element's closing bracket is cut off,
            // the old flags are appended, and the bracket is put back.
            const toml::array* old = keys->get(*same)->as_array();
            if (old != nullptr && old->size() == 3)
                replacement = replacement.substr(0, replacement.size() - 1) + ", " +
                              std::to_string(old->get(2)->value_or(int64_t{0})) + "]";
            const auto [b, e] = written.elements[*same];
            edits.push_back({b, e - b, replacement});
            ++replaced;
        } else if (after) {
            edits.push_back({written.elements[*after].first, 0, element + ", "});
        } else if (!written.elements.empty()) {
            // Placed right behind the last value and so before a trailing comma, if there is one:
            // "[a, b,]" becomes "[a, b, new,]", which still parses.
            edits.push_back({written.elements.back().second, 0, ", " + element});
        } else {
            edits.push_back({open + 1, 0, element});
        }
    }
    if (!newTracks.empty()) {
        // As with the param line above, starts[lastLine] is the beginning of the line after the
        // effect's last one.
        const std::size_t at = lastLine < lines.count() ? lines.starts[lastLine] : text.size();
        const bool needsEnd = at == text.size() && !text.empty() && text.back() != '\n';
        edits.push_back({at, 0, (needsEnd ? eol : "") + newTracks});
    }
    // From the end back, so that each offset still holds when it is used;
    // edits at one place keep their order.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
    std::string out = text;
    for (std::size_t i = 0; i < edits.size();) {
        // Insertions at one offset are joined first, because inserting them one at a time would
        // reverse them. This happens when the effect's last line is the param of a track without
        // keys: its keys line was queued before the new tracks and must stay ahead of them, or it
        // would end up in the wrong track.
        std::size_t j = i;
        std::string insert;
        while (j < edits.size() && edits[j].at == edits[i].at && edits[j].erase == 0) insert += edits[j++].insert;
        if (j == i) {
            out.replace(edits[i].at, edits[i].erase, edits[i].insert);
            ++i;
        } else {
            out.insert(edits[i].at, insert);
            i = j;
        }
    }

    // The result must read back with the key in place.
    try {
        const toml::table again = toml::parse(std::string_view(out), std::string_view(name));
        // The edits add tracks and keys but no effects, so the index still names the same effect.
        const toml::table* e = again["effect"].as_array()->get(static_cast<std::size_t>(effectIndex))->as_table();
        for (const toml::node& n : *(*e)["track"].as_array())
            if ((*n.as_table())["param"].value_or(std::string()) == "camera.position")
                result.line = static_cast<int>(n.as_table()->get("keys")->source().begin.line);
    } catch (const toml::parse_error& e) {
        result.error = name + ": the keyed text would not parse (" + std::string(e.description()) + "); not written";
        return result;
    }
    result.ok = true;
    // True as soon as one of the tracks had a key at this time, even if others got theirs
    // inserted.
    result.replaced = replaced > 0;
    result.text = std::move(out);
    return result;
}

bool readWholeFile(const std::string& path, std::string* bytes) {
    // Binary, so that line ends come through unchanged; EditHistory compares these bytes with the
    // ones it expects.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    // The input stream is what counts here: copying nothing sets the fail bit of s, yet an empty
    // file is a valid read and gives an empty string.
    if (in.bad()) return false;
    *bytes = s.str();
    return true;
}

bool replaceFile(const std::string& path, const std::string& bytes, std::string* error) {
    const fs::path target(path);
    // In the target's own folder, so that the rename stays within one file system.
    const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".studio-new");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        // Stream errors stick, so this one test covers the opening, the write and the flush. The
        // enclosing block closes the stream before the file is renamed.
        if (!out) {
            std::error_code ec;
            fs::remove(temporary, ec);
            *error = "cannot write " + temporary.string();
            return false;
        }
    }
    std::error_code ec;
    // The rename puts a new file in the old one's place, which would lose its permissions. A
    // target that does not exist yet sets ec, and this step is passed over.
    const fs::perms perms = fs::status(target, ec).permissions();
    if (!ec) fs::permissions(temporary, perms, ec);
    // rename sets ec afresh, so the test below sees its outcome alone; permissions that could not
    // be copied do not stop the replacement.
    fs::rename(temporary, target, ec);
    if (ec) {
        // A separate code, so that the clean-up does not overwrite the reason reported below.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        *error = "cannot replace " + path + " (" + ec.message() + ")";
        return false;
    }
    return true;
}

bool EditHistory::write(const std::string& path, const std::string& expected, const std::string& after,
                        std::string* error) {
    std::string now;
    if (!readWholeFile(path, &now)) {
        *error = "cannot read " + path;
        return false;
    }
    if (now != expected) {
        *error = fs::path(path).filename().string() + " changed on disk since the studio read it: not written";
        return false;
    }
    if (!replaceFile(path, after, error)) return false;
    // Recorded only once the file is replaced; a refused or failed write leaves nothing to undo.
    writes_.push_back({path, expected, after});
    return true;
}

bool EditHistory::undo(std::string* path, std::string* error) {
    if (writes_.empty()) {
        *error = "nothing to undo";
        return false;
    }
    // Undo has to go newest first. After writes A to B and B to C the disk holds C, which matches
    // the last record; putting B back makes the record before it match in turn.
    const Write& w = writes_.back();
    std::string now;
    if (!readWholeFile(w.path, &now) || now != w.after) {
        *error = fs::path(w.path).filename().string() + " changed on disk since the studio wrote it: not undone";
        return false;
    }
    if (!replaceFile(w.path, w.before, error)) return false;
    *path = w.path;
    // w refers into writes_, so its path had to be copied out before the entry is dropped.
    writes_.pop_back();
    return true;
}

}  // namespace studio
