#pragma once
// Decoding a saved video for the tests, with FFmpeg's libraries: what its stream says of
// itself, and every frame as RGB.
#include <cstdint>
#include <string>
#include <vector>

struct decoded_video {
    bool ok = false;  // opened, and every packet decoded
    std::string codec, pixel_format;
    int width = 0, height = 0;
    double frame_rate = 0;                          // frames a second, as the stream says
    std::vector<std::vector<std::uint8_t>> frames;  // three bytes a pixel, row by row from the top
};

decoded_video read_video_file(const std::string& path);
