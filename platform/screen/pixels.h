#pragma once
// The one place where colour numbers become colours and the 350 rows become a 4:3 picture:
// the window, the page, the terminal, the PNG and the GIF all go through these.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/screen/screen.h"

namespace platform {

struct rgb {
    std::uint8_t red, green, blue;
};

// The default 16-colour palette, in colour-number order.
constexpr std::array<rgb, 16> palette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

constexpr rgb colour_of(std::uint8_t number) { return palette[number & 15]; }

// A 4:3 monitor showed the 350 rows over the height of 480 square pixels for each 640 across:
// at scale N, the picture is 640N x 480N.
constexpr int monitor_height = 480;
constexpr int shown_width(int scale) { return screen_width * scale; }
constexpr int shown_height(int scale) { return monitor_height * scale; }

// Row r of a picture `height` rows high shows screen row r * 350 / height (nearest
// neighbour, rounded down).
constexpr int screen_row_shown_at(int row, int height) {
    return static_cast<int>(static_cast<long>(row) * screen_height / height);
}
// The first row of such a picture that shows screen row `screen_row` (or a later one).
constexpr int first_row_showing(int screen_row, int height) {
    return static_cast<int>((static_cast<long>(screen_row) * height + screen_height - 1) / screen_height);
}

// Colour numbers as red, green, blue and 255, four bytes a pixel.
std::vector<std::uint8_t> to_rgba(const std::uint8_t* numbers, std::size_t count);

// The screen at 640N x 480N, one colour number a pixel, row by row: each screen pixel N
// columns wide, the rows mapped as above.
std::vector<std::uint8_t> scaled_screen(const screen_pixels& pixels, int scale);

// The screen scaled to width x height: where one screen pixel or less falls on an output
// pixel, the nearest (as above); where several fall on one, a lit pixel wins over the
// background, so that thin lines stay visible scaled down.
std::vector<std::uint8_t> scale_keeping_lit(const screen_pixels& pixels, int width, int height);

}  // namespace platform
