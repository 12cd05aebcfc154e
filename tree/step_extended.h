#pragma once
// One iteration of the random iteration game in the extended format itself: every expression
// evaluated in long double (the x87's 64-bit significand on x86-64) and rounded to a float only
// when stored; logical coordinates truncated from the extended value. The plain loop's step;
// step_double.h is the same step in double arithmetic.
#include <cstdint>
#include <limits>

#include "tree/file_scope.h"

namespace tree {

// Whether a type is the extended format: a 64-bit significand. The size alone would let
// IEEE quad (113 bits) and double-double (106) pass, which round otherwise.
template <typename T>
constexpr bool is_extended_format = std::numeric_limits<T>::digits == 64;

static_assert(is_extended_format<long double>, "the exact picture needs the 64-bit-significand format");

// The point (x, y) moved by map k: its new x and its new y, both from the old point.
inline float next_x(int k, float x, float y) {
    using namespace file_scope;
    return static_cast<long double>(a[k]) * x + static_cast<long double>(b[k]) * y + e[k];
}

inline float next_y(int k, float x, float y) {
    using namespace file_scope;
    return static_cast<long double>(c[k]) * x + static_cast<long double>(d[k]) * y + f[k];
}

// Truncation toward zero into a 16-bit integer. A value out of its range (which this table
// never produces) gives -32768, as the coprocessor's store does, instead of undefined behaviour.
//
// A plain conversion of a long double would switch the coprocessor's rounding mode twice per
// call, which stalls it; instead the value is split into the nearest double and an exact
// remainder, and the double's truncation corrected where the two lie on either side of it.
inline std::int16_t truncate_to_int16(long double value) {
    if (!(value > -32769.0L && value < 32768.0L)) return INT16_MIN;
    const double nearest = static_cast<double>(value);
    const long double rest = value - nearest;
    int whole = static_cast<int>(nearest);
    if (whole == nearest) {
        if (value > 0 && rest < 0) --whole;
        else if (value < 0 && rest > 0) ++whole;
    }
    return static_cast<std::int16_t>(whole);
}

inline std::int16_t logical_x(float x) {
    return truncate_to_int16(static_cast<long double>(file_scope::xscale) * x + file_scope::xoffset);
}

inline std::int16_t logical_y(float y) {
    return truncate_to_int16(static_cast<long double>(file_scope::yscale) * y + file_scope::yoffset);
}

// The plotting window of the logical plane: left <= px < right, bottom <= py < top.
constexpr int window_left = -320, window_right = 320, window_bottom = -240, window_top = 240;
constexpr int window_width = window_right - window_left, window_height = window_top - window_bottom;

constexpr bool in_plotting_window(int px, int py) {
    return px >= window_left && px < window_right && py >= window_bottom && py < window_top;
}

}  // namespace tree
