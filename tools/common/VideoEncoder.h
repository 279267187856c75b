// Encodes frames into an MP4 with Debian's ffmpeg, run as a child program
// (argv array, no shell) that reads raw RGBA frames on its standard input
// and takes the matching stretch of the music as the sound track.
//
// The video is written whole or not at all: ffmpeg writes a temporary file
// beside the final one, which is renamed into place only when ffmpeg has
// finished it without fault. A failure, or an interrupt caught by
// platform::catchInterrupts, ends ffmpeg and removes the temporary, so that
// no cut-off video is left under the name asked for.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/WholeFile.h"

class VideoEncoder {
public:
    VideoEncoder() = default;
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;
    ~VideoEncoder() { abandon(); }

    // startSeconds/durationSeconds: the part of the music to mux.
    bool open(const std::string& path, int32_t width, int32_t height, int32_t fps, const std::string& music,
              double startSeconds, double durationSeconds, std::string* error);
    // rgba: width * height * 4 bytes, rows top-down.
    bool write(const unsigned char* rgba, std::string* error);
    // Closes the pipe, waits for ffmpeg and puts the video in place; false
    // with error set when ffmpeg failed (its reason) or the file could not be
    // put in place. Nothing is then left under the path.
    bool close(std::string* error);
    // Ends ffmpeg and removes what it wrote.
    void abandon();

private:
    // Waits for ffmpeg; false with error set to its last words.
    bool waitForChild(std::string* error);

    platform::WholeFile file_;
    int errors_ = -1;  // ffmpeg's stderr, an unnamed file
    pid_t child_ = -1;
    int pipe_ = -1;
    std::size_t frameBytes_ = 0;
};
