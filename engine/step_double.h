#pragma once
// The iteration in double arithmetic, giving bit for bit what the extended format gives: the
// engine's step; step_extended.h is the same step in the extended format.
//
// The product of two floats is exact in a double, so the only difference from the extended
// evaluation is in the two additions (s1, then s2), which round to 53 bits instead of 64. The
// two results lie within 2^-53 (1 + 2^-9) (|s1| + |s2|) of each other (engine/README.md derives
// it), so when every value that close to the double result rounds to the same float, that
// float is the extended format's too. When not (about once in 10^7 steps), the expression is
// evaluated again in the extended format.
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/float_bits.h"
#include "engine/plotting_window.h"
#include "engine/step_extended.h"

namespace engine {

// What the step rests on: a product of two floats, or of a 16-bit integer and a float, is
// exact in a double.
static_assert(2 * std::numeric_limits<float>::digits <= std::numeric_limits<double>::digits);
static_assert(16 + std::numeric_limits<float>::digits <= std::numeric_limits<double>::digits);

// The rare cases, in the extended format, kept out of line so that its code stays out of the loop.
[[gnu::noinline, gnu::cold]] float redo_expression(double m1, float v1, double m2, float v2, double add);
[[gnu::noinline, gnu::cold]] std::int16_t redo_logical(std::int16_t scale, float v, std::int16_t offset);

// m1 v1 + m2 v2 + add, evaluated as the extended format does and stored as a float. The
// coefficients are floats held in doubles.
inline float exact_expression(double m1, float v1, double m2, float v2, double add) {
    const double s1 = m1 * v1 + m2 * v2;
    const double s2 = s1 + add;
    // Four times the bound on how far the extended result can lie from s2 (engine/README.md), so
    // that the roundings of the margin and of s2 +- margin cannot narrow the interval below it.
    const double margin = (std::fabs(s1) + std::fabs(s2)) * 0x1p-51;
    const float result = static_cast<float>(s2);
    // Rounding to float is monotonic: if both ends of the interval give the same float, so does
    // every value in it, the extended result among them.
    if (static_cast<float>(s2 - margin) == static_cast<float>(s2 + margin)) [[likely]]
        return result;
    return redo_expression(m1, v1, m2, v2, add);
}

// scale v + offset truncated toward zero, as from the extended value, for the plotting window
// test (any value outside the 16-bit range lies outside the window either way). The product
// is exact in a double (16 by 24 bits), and so is the sum when no offset is added or the
// product is at least 2 in size (the sum, if in the window, then needs at most 53 bits).
inline int exact_logical(std::int16_t scale, float v, std::int16_t offset) {
    const double product = static_cast<double>(scale) * v;
    const double sum = product + offset;
    const double size = std::fabs(product);
    if (!(std::fabs(sum) < 32768.0)) return INT16_MIN;
    if (offset == 0 || size >= 2.0 || size == 0.0) [[likely]]
        return static_cast<int>(sum);
    return redo_logical(scale, v, offset);
}

// The point of the walk.
struct walk_point {
    float x, y;
    bool operator==(const walk_point& other) const {
        return float_bits(x) == float_bits(other.x) && float_bits(y) == float_bits(other.y);
    }
};

// A copy of the transform table for a walk's own use: the compiler can keep it in registers,
// where the table itself must be read again after every byte a walk stores.
struct walk_table {
    double a[4], b[4], c[4], d[4], e[4], f[4];  // the float coefficients, held as doubles
    int p0, p1, p2;
    std::int16_t xscale, yscale, xoffset, yoffset;
};

// One step of the walk by the map that random number j picks. The map is picked without
// branches, which a random j would mispredict.
inline walk_point exact_step(const walk_table& t, walk_point point, int j) {
    const int map = (j >= t.p0) + (j >= t.p1) + (j >= t.p2);
    return {exact_expression(t.a[map], point.x, t.b[map], point.y, t.e[map]),
            exact_expression(t.c[map], point.x, t.d[map], point.y, t.f[map])};
}

// The logical point as an index into the plotting window, row by row from its bottom left,
// or -1 outside it.
constexpr int window_points = window_width * window_height;
inline int window_index(const walk_table& t, walk_point point) {
    const int px = exact_logical(t.xscale, point.x, t.xoffset);
    const int py = exact_logical(t.yscale, point.y, t.yoffset);
    if (!in_plotting_window(px, py)) return -1;
    return (py - window_bottom) * window_width + (px - window_left);
}
// A table of window points, one bit each (38 KB): the points the engine's workers have
// published, and those it has shown.
constexpr int window_bit_bytes = window_points / 8;
inline void set_window_bit(std::uint8_t* bits, int index) {
    bits[index >> 3] |= static_cast<std::uint8_t>(1u << (index & 7));
}

inline std::int16_t window_px(int index) { return static_cast<std::int16_t>(index % window_width + window_left); }
inline std::int16_t window_py(int index) { return static_cast<std::int16_t>(index / window_width + window_bottom); }

}  // namespace engine
