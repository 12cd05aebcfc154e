#pragma once
// The video memory of the 640 x 350, 16-colour graphics mode: one colour number per pixel.
// Drawing writes it; backends read it to show it.
#include <array>
#include <cstdint>

namespace platform {

constexpr int screen_width = 640;
constexpr int screen_height = 350;

struct rgb {
    std::uint8_t red, green, blue;
};

// The default 16-colour palette, in colour-number order.
constexpr std::array<rgb, 16> palette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

using screen_pixels = std::array<std::uint8_t, screen_width * screen_height>;

// Row by row from the top left.
extern screen_pixels screen;

inline std::uint8_t& screen_at_in(screen_pixels& pixels, int column, int row) {
    return pixels[row * screen_width + column];
}
inline std::uint8_t& screen_at(int column, int row) { return screen_at_in(screen, column, row); }

}  // namespace platform
