// The timeline read from its sources while the studio runs: compiled with
// the build's own timeline compiler and swapped in only when it compiled
// and fits.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace studio {

// The timeline's source files in the order the build compiles them (from
// sources.cmake in dir; without it every .toml file there, sorted). Full
// paths. False with error set when the list cannot be had.
bool timelineSources(const std::string& dir, std::vector<std::string>* files, std::string* error);

// The effects' names in effect order, as the sources give them (best
// effort: a source that does not parse gives no names).
std::vector<std::string> effectNames(const std::vector<std::string>& files);

struct TimelineSwap {
    bool ok = false;
    // A file changed while it was read or compiled: nothing was swapped and
    // there is nothing to report; look again once it has settled.
    bool unsettled = false;
    // A file is shorter than it was (held): see swapTimeline.
    bool shorter = false;
    std::string error;  // "file:line: error: ..." when not ok
    std::vector<std::string> warnings;  // "file:line: warning: ...": compiled, but perhaps not meant
    int effects = 0;
    int clips = 0;
    // Every file's bytes as read (full path to text), when ok.
    std::map<std::string, std::string> texts;
};

// Reads the files whole, compiles them and, when that works and the data
// fits and no file changed meanwhile, replaces the running timeline (every
// effect initialised). Otherwise the running timeline stays as it was.
// With holdShorter, a file that is now shorter than its text there is not
// taken (shorter is set): a file rewritten in place is a short one until
// its writer is done, and may well compile as it is.
TimelineSwap swapTimeline(const std::vector<std::string>& files,
                          const std::map<std::string, std::string>* holdShorter = nullptr);

// Which file (of files, with their texts) holds the index-th effect of the
// show, and which [[effect]] of that file it is. False when none does.
bool effectSource(const std::vector<std::string>& files, const std::map<std::string, std::string>& texts, int index,
                  std::string* file, int* local);

// Where each clip of the show was written, in the show's clip order (the
// effects' own clips first, then the clips, each repeat in turn): the file,
// a label and the line of each of its tracks.
struct ClipPlace {
    std::string file;  // the file's name
    std::string label;  // the effect's name, or "clip" with its line
    std::vector<int> trackLines;
};
std::vector<ClipPlace> clipPlaces(const std::vector<std::string>& files,
                                  const std::map<std::string, std::string>& texts);

// The TOML syntax error of a source text as "name:line: error: ...", or ""
// when it parses. A missing comma or closing bracket at the end of a line
// is named at that line (the parser only notices it on the next value).
std::string syntaxError(const std::string& name, const std::string& text);

// The known names nearest to an unknown one (by edit distance), best
// first, at most count of them; none when nothing is near.
std::vector<std::string> nearestNames(const std::string& name, const std::vector<std::string>& known,
                                      std::size_t count = 3);

// An error with its "unknown parameter 'x'" followed by the nearest
// parameter names of the catalogue.
std::string withSuggestions(const std::string& error);

}  // namespace studio
