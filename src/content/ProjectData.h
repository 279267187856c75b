// The project description linked into the program: one array of unsigned
// 16-bit integers and one of 32-bit floats, generated at build time.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint16_t projectDataInts[];
extern const std::size_t projectDataIntCount;
extern const float projectDataFloats[];
extern const std::size_t projectDataFloatCount;
