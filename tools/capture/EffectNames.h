// The effects' names as the timeline sources give them, in effect order,
// for labelling pictures. Empty when the show was built without sources.
#pragma once

extern const char* const effectNames[];
extern const int effectNameCount;
