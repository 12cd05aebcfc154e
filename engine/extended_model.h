#pragma once
// The extended format in software, for hosts whose long double is not it (aarch64's IEEE quad,
// PowerPC's double-double, plain double under MSVC and in wasm): integer arithmetic that gives
// bit for bit what the coprocessor gives for the program's two kinds of expression.
//
// - m1 v1 + m2 v2 + add with float operands: the products exact, each sum rounded to a 64-bit
//   significand (round to nearest, ties to even), the result rounded again to a float when
//   stored (subnormal floats and overflow to infinity as the store gives them);
// - scale v + offset: the product exact, the sum rounded to 64 bits, then truncated toward zero
//   into 16 bits, a value out of range giving -32768 as the coprocessor's integer store does.
//
// The exponent range of the extended format is far wider than any value here needs, so no sum
// underflows or overflows before the store. Values are finite: the program has no other.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "engine/float_bits.h"
#include "engine/wide.h"

namespace engine::model {

// (-1)^negative * significand * 2^exponent; zero (signed) when the significand is 0. Exact
// products have at most 48 bits, rounded sums exactly 64.
struct value {
    bool negative = false;
    int exponent = 0;
    std::uint64_t significand = 0;
};

constexpr value from_float(float f) {
    const auto bits = float_bits(f);
    const auto biased = static_cast<int>(bits >> 23 & 0xFF);
    const std::uint32_t fraction = bits & 0x7FFFFF;
    if (biased == 0) return {(bits >> 31) != 0, -149, fraction};  // zero or subnormal
    return {(bits >> 31) != 0, biased - 150, fraction | 0x800000u};
}

constexpr value from_int(int n) {
    return {n < 0, 0, static_cast<std::uint64_t>(n < 0 ? -static_cast<std::int64_t>(n) : n)};
}

// Exact: 24 by 24 bits, or 16 by 24.
constexpr value product(value a, value b) {
    return {a.negative != b.negative, a.exponent + b.exponent, a.significand * b.significand};
}

// The position of the highest set bit of a nonzero significand.
constexpr int top_bit(std::uint64_t significand) { return 63 - std::countl_zero(significand); }

// a + b rounded to a 64-bit significand, to nearest with ties to even.
//
// The operand of larger magnitude goes to bits 126 down; the other is aligned to it, and bits
// of it that fall below bit 0 are folded into bit 0 (the sticky bit). Bits are lost only when
// the smaller operand lies entirely below bit 63, so the exact result lies above 2^125 and is
// rounded at bit 62 or higher, far above the sticky bit: it then decides only whether the
// result lies just above or just below a rounding point, never which one it is.
template <typename Wide = wide>
constexpr value sum(value a, value b) {
    if (a.significand == 0 && b.significand == 0) return {a.negative && b.negative, 0, 0};
    if (a.significand == 0) return b;  // at most 64 bits already: exact
    if (b.significand == 0) return a;
    if (a.exponent + top_bit(a.significand) < b.exponent + top_bit(b.significand)) std::swap(a, b);

    const int lift = 126 - top_bit(a.significand);
    const int base = a.exponent - lift;  // the exponent of bit 0
    const Wide large = Wide(a.significand) << lift;
    Wide small;
    const int place = b.exponent - base;  // where b's lowest bit goes; below 0 it is cut
    if (place >= 0) {
        small = Wide(b.significand) << place;
    } else if (place > -128) {
        const Wide whole = Wide(b.significand);
        const Wide lost = whole & ((Wide(1) << -place) - Wide(1));
        small = whole >> -place;
        if (!(lost == Wide(0))) small = small | Wide(1);
    } else {
        small = Wide(1);
    }

    Wide exact;
    bool negative = a.negative;
    if (a.negative == b.negative) {
        exact = large + small;
    } else if (large >= small) {
        exact = large - small;
    } else {
        exact = small - large;
        negative = b.negative;
    }
    if (exact == Wide(0)) return {false, 0, 0};  // x - x is +0 when rounding to nearest

    const int top = 127 - leading_zeros(exact);
    if (top <= 63) return {negative, base, low_bits(exact)};
    int drop = top - 63;
    Wide kept = exact >> drop;
    const Wide rest = exact & ((Wide(1) << drop) - Wide(1));
    const Wide half = Wide(1) << (drop - 1);
    if (rest > half || (rest == half && (low_bits(kept) & 1))) kept = kept + Wide(1);
    if (kept == (Wide(1) << 64)) {
        kept = Wide(1) << 63;
        ++drop;
    }
    return {negative, base + drop, low_bits(kept)};
}

// The value stored as a float: rounded to nearest with ties to even, to a subnormal float
// below the normal range and to infinity above it.
constexpr float to_float(value v) {
    const std::uint32_t sign = v.negative ? 0x80000000u : 0;
    if (v.significand == 0) return float_from_bits(sign);
    // The exponent of the float's lowest bit: 23 below the top bit, but never below 2^-149.
    int lowest = std::max(v.exponent + top_bit(v.significand) - 23, -149);
    const int drop = lowest - v.exponent;
    std::uint64_t kept;
    if (drop <= 0) {
        kept = v.significand << -drop;
    } else if (drop > 64) {
        kept = 0;  // below half the smallest subnormal
    } else {
        kept = drop == 64 ? 0 : v.significand >> drop;
        const std::uint64_t rest = drop == 64 ? v.significand : v.significand & ((std::uint64_t{1} << drop) - 1);
        const std::uint64_t half = std::uint64_t{1} << (drop - 1);
        if (rest > half || (rest == half && (kept & 1))) ++kept;
    }
    if (kept == (std::uint64_t{1} << 24)) {
        kept >>= 1;
        ++lowest;
    }
    if (kept == 0) return float_from_bits(sign);
    if (kept < (1u << 23)) return float_from_bits(sign | static_cast<std::uint32_t>(kept));  // subnormal
    const int biased = lowest + 150;
    if (biased >= 255) return float_from_bits(sign | 0x7F800000u);
    return float_from_bits(sign | static_cast<std::uint32_t>(biased) << 23 |
                           (static_cast<std::uint32_t>(kept) - (1u << 23)));
}

// The value truncated toward zero into 16 bits; -32768 for a value outside (-32769, 32768).
constexpr std::int16_t truncate_to_int16(value v) {
    if (v.significand == 0) return 0;
    if (v.exponent + top_bit(v.significand) >= 16) return INT16_MIN;
    std::uint64_t whole;
    if (v.exponent >= 0)
        whole = v.significand << v.exponent;
    else if (v.exponent <= -64)
        whole = 0;
    else
        whole = v.significand >> -v.exponent;
    if (!v.negative) return whole <= 32767 ? static_cast<std::int16_t>(whole) : INT16_MIN;
    return whole <= 32768 ? static_cast<std::int16_t>(-static_cast<std::int32_t>(whole)) : INT16_MIN;
}

// m1 v1 + m2 v2 + add, as the coprocessor evaluates it and stores it as a float.
template <typename Wide = wide>
constexpr float expression(float m1, float v1, float m2, float v2, float add) {
    const value first = sum<Wide>(product(from_float(m1), from_float(v1)), product(from_float(m2), from_float(v2)));
    return to_float(sum<Wide>(first, from_float(add)));
}

// scale v + offset, truncated toward zero from the extended value.
template <typename Wide = wide>
constexpr std::int16_t logical(std::int16_t scale, float v, std::int16_t offset) {
    return truncate_to_int16(sum<Wide>(product(from_int(scale), from_float(v)), from_int(offset)));
}

}  // namespace engine::model
