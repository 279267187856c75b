// Encodes frames into an MP4 with Debian's ffmpeg, run as a child program
// (argv array, no shell) that reads raw RGBA frames on its standard input
// and takes the matching stretch of the music as the sound track.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

class VideoEncoder {
public:
    // startSeconds/durationSeconds: the part of the music to mux.
    bool open(const std::string& path, int32_t width, int32_t height, int32_t fps, const std::string& music,
              double startSeconds, double durationSeconds, std::string* error);
    // rgba: width * height * 4 bytes, rows top-down.
    bool write(const unsigned char* rgba, std::string* error);
    // Closes the pipe and waits for ffmpeg; false when it failed.
    bool close(std::string* error);

private:
    pid_t child_ = -1;
    int pipe_ = -1;
    std::size_t frameBytes_ = 0;
};
