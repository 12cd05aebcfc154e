#pragma once
// One iteration of the random iteration game, with the original's arithmetic: every
// expression evaluated in the x87 extended format (long double on x86-64) and rounded to a
// float only when stored; logical coordinates truncated from the extended value.
#include <cstdint>

#include "tree/table.h"

namespace tree {

static_assert(sizeof(long double) >= 10, "the exact picture needs the 64-bit-significand format");

// The point (x, y) moved by map k: its new x and its new y, both from the old point.
inline float next_x(int k, float x, float y) {
    return static_cast<long double>(a[k]) * x + static_cast<long double>(b[k]) * y + e[k];
}

inline float next_y(int k, float x, float y) {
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
    return truncate_to_int16(static_cast<long double>(xscale) * x + xoffset);
}

inline std::int16_t logical_y(float y) {
    return truncate_to_int16(static_cast<long double>(yscale) * y + yoffset);
}

inline bool in_plotting_window(int px, int py) {
    return px >= -320 && px < 320 && py >= -240 && py < 240;
}

}  // namespace tree
