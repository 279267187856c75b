// What a video's sound track holds: the music from the video's first frame
// on, for as long as the video and the music both last.
#pragma once

#include <cstdio>
#include <string>

// "with sound from 12.000 s to 20.000 s", "with sound from 328.000 s to the
// music's end at 330.500 s, silent after" or "without sound (the music ends
// at 330.500 s)", for a video of duration seconds whose sound starts at start
// seconds into music musicSeconds long.
inline std::string soundStretchText(double musicSeconds, double start, double duration) {
    char text[160];
    if (start >= musicSeconds)
        std::snprintf(text, sizeof text, "without sound (the music ends at %.3f s)", musicSeconds);
    else if (start + duration > musicSeconds)
        std::snprintf(text, sizeof text, "with sound from %.3f s to the music's end at %.3f s, silent after", start,
                      musicSeconds);
    else
        std::snprintf(text, sizeof text, "with sound from %.3f s to %.3f s", start, start + duration);
    return text;
}
