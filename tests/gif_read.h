#pragma once
// Decoding a recorded GIF for the tests, with giflib: the palette, and the picture shown after
// each frame (frames drawn one over another, as a viewer shows them).
#include <cstdint>
#include <string>
#include <vector>

struct decoded_gif {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<std::uint32_t> palette;            // 0xRRGGBB, the file's own colour table
    std::vector<std::vector<std::uint8_t>> shown;  // colour numbers, after each frame
    std::vector<int> delays;                       // centiseconds, for each frame
};

decoded_gif read_gif_file(const std::string& path);
