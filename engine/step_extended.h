#pragma once
// One iteration of the random iteration game in the extended format itself: every expression
// evaluated with a 64-bit significand and rounded to a float only when stored; logical
// coordinates truncated from the extended value. The plain loop's step (tree/draw.h) and the
// reference for step_double.h, the same step in double arithmetic.
//
// Where long double is the extended format (the x87 on x86-64) it does the work; elsewhere,
// or when the build asks for the portable paths (FRACTAL_TREE_PORTABLE), the software model of
// extended_model.h does, with the same results.
#include <cstdint>
#include <limits>

#include "engine/extended_model.h"

#ifndef FRACTAL_TREE_PORTABLE
#define FRACTAL_TREE_PORTABLE 0
#endif

namespace engine {

// Whether a type is the extended format: a 64-bit significand. The size alone would let
// IEEE quad (113 bits) and double-double (106) pass, which round otherwise.
template <typename T>
constexpr bool is_extended_format = std::numeric_limits<T>::digits == 64;

// Whether this build evaluates the extended format in long double, or in the model.
constexpr bool extended_in_long_double = is_extended_format<long double> && !FRACTAL_TREE_PORTABLE;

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
        if (value > 0 && rest < 0)
            --whole;
        else if (value < 0 && rest > 0)
            ++whole;
    }
    return static_cast<std::int16_t>(whole);
}

// m1 v1 + m2 v2 + add in the extended format, stored as a float.
inline float extended_expression(float m1, float v1, float m2, float v2, float add) {
    if constexpr (extended_in_long_double)
        return static_cast<long double>(m1) * v1 + static_cast<long double>(m2) * v2 + add;
    else
        return model::expression(m1, v1, m2, v2, add);
}

// scale v + offset in the extended format, truncated toward zero into 16 bits.
inline std::int16_t extended_logical(std::int16_t scale, float v, std::int16_t offset) {
    if constexpr (extended_in_long_double)
        return truncate_to_int16(static_cast<long double>(scale) * v + offset);
    else
        return model::logical(scale, v, offset);
}

}  // namespace engine
