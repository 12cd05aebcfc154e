#pragma once
// Drawing the tree: the random iteration from the origin, and the plotting of each point.
#include <cstdint>

namespace tree {

// Runs `iter` iterations in colour `color`. The count is taken modulo 2^32, so a negative
// count -n runs 2^32 - n iterations.
void image_draw(std::int64_t color, std::int64_t iter);

// The number of iterations a count asks for: the count widened with its sign and read as an
// unsigned 32-bit number.
inline std::uint32_t iteration_count(std::int64_t iter) { return static_cast<std::uint32_t>(iter); }

// The loop of image_draw: `count` iterations from the current point, one after another, in
// `color`, the drawing colour.
void draw_serial(std::uint32_t count, std::int64_t color);

// Sets the pixel of the logical point (x, y), which lies in the plotting window, in the
// drawing colour; `color` is that colour, passed along as the loop has it.
void plots(std::int16_t x, std::int16_t y, std::int64_t color);

// The screen position of a logical point.
inline int plot_column(int px) { return px + 319; }
inline int plot_row(int py) { return 175 - (static_cast<std::int16_t>(93 * py) >> 7); }

}  // namespace tree
