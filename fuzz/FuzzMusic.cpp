// The music decoding path on arbitrary files, with the Ogg Vorbis decoder
// built in here (so the fuzzer sees inside it): music or a reason, never a
// crash.
#include <stb_vorbis.h>

#include <cstdint>
#include <cstdlib>

#include "audio/Music.h"
#include "common/Memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int16_t* pcm = nullptr;
    int32_t channels = 0;
    int32_t frames = 0;
    const char* reason = nullptr;
    if (decodeMusic(data, size, &pcm, &channels, &frames, &reason)) {
        if (!pcm || channels <= 0 || frames <= 0) std::abort();
        // Touch the first and the last sample the player would queue.
        volatile int16_t first = pcm[0];
        volatile int16_t last = pcm[static_cast<size_t>(frames) * static_cast<size_t>(channels) - 1];
        (void)first;
        (void)last;
        zeroFree(pcm);
    } else if (!reason || pcm) {
        std::abort();
    }
    return 0;
}
