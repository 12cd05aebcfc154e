#pragma once
// The plotting window of the logical plane, which the engine's tables of points are sized by,
// and where a point of it goes on the screen. The tree's drawing plots in it too (tree/draw.h).
#include <cstdint>

namespace engine {

// left <= px < right, bottom <= py < top.
constexpr int window_left = -320, window_right = 320, window_bottom = -240, window_top = 240;
constexpr int window_width = window_right - window_left, window_height = window_top - window_bottom;

constexpr bool in_plotting_window(int px, int py) {
    return px >= window_left && px < window_right && py >= window_bottom && py < window_top;
}

// The screen position of a logical point.
inline int plot_column(int px) { return px + 319; }
inline int plot_row(int py) { return 175 - (static_cast<std::int16_t>(93 * py) >> 7); }

}  // namespace engine
