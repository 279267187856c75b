// Every key of the studio and what it does: printed by --help and shown on
// screen by F1 or ?.
#pragma once

namespace studio {

// Holds the key help as constant pairs of strings, the keys and what they do. The strings bind
// nothing: editing a row changes what the reader is told, not how a key behaves. Both members
// point at string literals in the table, so there is nothing to free.
struct KeyHelp {
    const char* keys;
    const char* what;
};

// The size follows from the rows, and inline lets several source files share one table. Where a
// row names several keys, the parts between slashes keep their order: for Z and X, narrower is Z
// and wider is X.
inline constexpr KeyHelp keyCard[] = {
    {"Space", "pause / play (the music follows at 1x)"},
    {"Left, Right", "a bar back / on; with Shift a beat"},
    {"PageUp, PageDown", "the start of this / the next effect"},
    {"Home", "the start of the show"},
    {"L", "loop the effect's own window, or the range [ and ] mark"},
    {"[  ]", "mark the loop's start / end (on the 1/4 beat)"},
    {"Backspace", "clear the loop marks"},
    {"+  -", "faster / slower (0.25x to 2x)"},
    {"C", "fly the camera from the playhead / give it back to the timeline"},
    {"right button + mouse", "look around while flying (M captures the mouse)"},
    {"W S A D, Q E", "fly forward / back / left / right, down / up"},
    {"wheel", "flying speed"},
    {"Z  X", "narrower / wider field of view"},
    {"R  F", "roll clockwise / anticlockwise (K then keys camera.up too)"},
    {"K", "key the flown camera at the playhead into its effect's camera tracks"},
    {"Ctrl+Z", "put back the timeline file the studio last wrote (several times)"},
    {"T", "track panel: the tracks under the playhead; Up, Down select, the curve"},
    {"G", "beat strip: bars, sections, effects, waveform; click seeks, drag scrubs"},
    {"B", "bookmark the beat (again: clear it)"},
    {"H", "heads-up display: time, effect, frame and pass times, last reload"},
    {"S", "still of the frame (numbered PNG in the working folder)"},
    {"V", "video of the loop range, with the music (numbered MP4)"},
    {"P", "capture the environment probes again"},
    {"F1, ?", "this card"},
    {"Escape", "cancel V or P; stop flying; otherwise quit"},
};

}  // namespace studio
