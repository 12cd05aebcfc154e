#pragma once
// The scaling from the plane of the maps onto the logical plane (px = xscale x + xoffset,
// py = yscale y + yoffset), which set_transform_table gives the original's variables, and the
// plotting window of the logical plane: written once, here. Plain constants, so that a view of
// the plane (platform/view/view.cpp) reads the same numbers without seeing anything else of the tree.
#include <cstdint>

namespace tree {

namespace scaling {
constexpr std::int16_t xscale = 750, yscale = 750, xoffset = 0, yoffset = -160;
}  // namespace scaling

// The plotting window of the logical plane: left <= px < right, bottom <= py < top.
constexpr int window_left = -320, window_right = 320, window_bottom = -240, window_top = 240;
constexpr int window_width = window_right - window_left, window_height = window_top - window_bottom;

}  // namespace tree
