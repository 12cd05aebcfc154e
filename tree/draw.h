#pragma once
// Drawing the tree: the random iteration from the origin, and the plotting of each point. Long
// counts go to the engine (engine/engine.h), which leaves the file-scope state as this loop does.
#include <cstdint>

#include "engine/engine.h"
#include "engine/step_extended.h"
#include "tree/file_scope.h"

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

// The same `count` iterations from the current point and generator state on every core, in
// the drawing colour, leaving x, y, i, j, k and the generator as the serial loop would (a
// count of 0 too); its progress reported as the part `where` of a whole drawing.
engine::engine_report draw_in_parallel(std::uint32_t count, const engine::engine_settings& settings = {},
                                       const platform::drawing_part& where = {});
// And on one thread, in double arithmetic.
void draw_fast_serial(std::uint32_t count);

// Sets the pixel of the logical point (x, y), which lies in the plotting window, in the
// drawing colour; `color` is that colour, passed along as the loop has it.
void plots(std::int16_t x, std::int16_t y, std::int64_t color);

// The point (x, y) moved by map k: its new x and its new y, both from the old point, in the
// extended format.
inline float next_x(int k, float x, float y) {
    using namespace file_scope;
    return engine::extended_expression(a[k], x, b[k], y, e[k]);
}

inline float next_y(int k, float x, float y) {
    using namespace file_scope;
    return engine::extended_expression(c[k], x, d[k], y, f[k]);
}

// The logical coordinates of a point, truncated from the extended format.
inline std::int16_t logical_x(float x) { return engine::extended_logical(file_scope::xscale, x, file_scope::xoffset); }

inline std::int16_t logical_y(float y) { return engine::extended_logical(file_scope::yscale, y, file_scope::yoffset); }

}  // namespace tree
