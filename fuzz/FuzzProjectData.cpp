// The project data reader's checking entry on arbitrary arrays: data that
// does not fit is turned down with a message, never read out of bounds.
//
// Input: a 32-bit little-endian count n, n 16-bit integers, then floats to
// the end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "StandInKinds.h"
#include "timeline/Effect.h"
#include "timeline/ProjectReader.h"
#include "timeline/Timeline.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    registerEffectKinds(standInKinds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t intCount = 0;
    if (size < sizeof intCount) return 0;
    std::memcpy(&intCount, data, sizeof intCount);
    data += sizeof intCount;
    size -= sizeof intCount;
    if (intCount > size / 2) intCount = static_cast<uint32_t>(size / 2);
    std::vector<uint16_t> ints(intCount);
    if (intCount > 0) std::memcpy(ints.data(), data, intCount * 2u);
    data += intCount * 2u;
    size -= intCount * 2u;
    std::vector<float> floats(size / 4);
    if (!floats.empty()) std::memcpy(floats.data(), data, floats.size() * 4);

    const char* problem = nullptr;
    const bool read = parseProjectArrays(ints.data(), ints.size(), floats.data(), floats.size(), &problem);
    if (read == (problem != nullptr)) std::abort();
    clearTimeline();
    return 0;
}
