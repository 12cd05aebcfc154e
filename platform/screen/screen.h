#pragma once
// The video memory of the 640 x 350, 16-colour graphics mode: one colour number per pixel.
// Drawing writes it; backends and outputs read it to show it.
#include <algorithm>
#include <array>
#include <cstdint>

namespace platform {

constexpr int screen_width = 640;
constexpr int screen_height = 350;

using screen_pixels = std::array<std::uint8_t, screen_width * screen_height>;

inline std::uint8_t& screen_at(screen_pixels& pixels, int column, int row) {
    return pixels[row * screen_width + column];
}
inline std::uint8_t screen_at(const screen_pixels& pixels, int column, int row) {
    return pixels[row * screen_width + column];
}

// Where a pixel goes: a column and a row of the screen.
struct pixel_position {
    int column, row;
};

// Screen rows first to end - 1: the part of the screen that changed. Empty when first == end.
struct row_band {
    int first = screen_height, end = 0;

    static constexpr row_band whole() { return {0, screen_height}; }
    bool empty() const { return first >= end; }
    void add(int row) { add({row, row + 1}); }
    void add(row_band other) {
        if (other.empty()) return;
        first = std::min(first, other.first);
        end = std::max(end, other.end);
    }
};

}  // namespace platform
