#pragma once
// Decoding a saved PNG for the tests, with libpng, into colour numbers and the chunks that
// matter to a viewer.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct decoded_png {
    bool ok = false;
    std::uint32_t width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
    std::vector<std::uint32_t> palette;  // 0xRRGGBB
    std::uint32_t pixels_per_unit_x = 0, pixels_per_unit_y = 0;
    int unit = -1;
    std::vector<std::uint8_t> pixels;          // one palette index per pixel, row by row (RGB: three bytes)
    std::map<std::string, std::string> texts;  // the tEXt chunks before the pixels, by key
};

decoded_png read_png(const std::vector<std::uint8_t>& bytes);

// Any PNG as 0xRRGGBB pixels (a screenshot); empty when it cannot be read.
struct rgb_picture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(std::uint32_t column, std::uint32_t row) const { return pixels[row * width + column]; }
};
rgb_picture read_png_file_as_rgb(const std::string& path);
decoded_png read_png_file(const std::string& path);
