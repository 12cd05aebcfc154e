/*
 * Settles at compile time which type the name wide stands for, and gives both candidates the same
 * operators, leading_zeros and low_bits, so that calling code reads alike with either. The limb
 * version carries and borrows between its halves by hand, and wraps modulo 2^128 as the native
 * type does. Shift counts must lie in 0 to 127 for both.
 */
#pragma once
// A 128-bit unsigned integer for the extended-format model: the compiler's own where it has one,
// two 64-bit limbs elsewhere. Only what the model uses: shifts, masks, addition, subtraction,
// comparison and the count of leading zeros.
#include <bit>
#include <cstdint>

namespace engine {

struct limbs128 {
    std::uint64_t high = 0, low = 0;

    constexpr limbs128() = default;
    constexpr limbs128(std::uint64_t value) : low(value) {}  // NOLINT: converts like an integer
    constexpr limbs128(std::uint64_t h, std::uint64_t l) : high(h), low(l) {}

    friend constexpr limbs128 operator<<(limbs128 v, int n) {
        // Without this return, n = 0 would reach low >> 64 below, which is undefined for a 64-bit
        // operand.
        if (n == 0) return v;
        // Only the low limb survives: n = 70 puts low << 6 in the high limb.
        if (n >= 64) return {v.low << (n - 64), 0};
        return {v.high << n | v.low >> (64 - n), v.low << n};
    }
    friend constexpr limbs128 operator>>(limbs128 v, int n) {
        if (n == 0) return v;
        if (n >= 64) return {0, v.high >> (n - 64)};
        return {v.high >> n, v.low >> n | v.high << (64 - n)};
    }
    friend constexpr limbs128 operator&(limbs128 a, limbs128 b) { return {a.high & b.high, a.low & b.low}; }
    friend constexpr limbs128 operator|(limbs128 a, limbs128 b) { return {a.high | b.high, a.low | b.low}; }
    friend constexpr limbs128 operator+(limbs128 a, limbs128 b) {
        const std::uint64_t sum = a.low + b.low;
        // The low sum has wrapped exactly when it is smaller than an operand: all ones plus 1
        // gives 0, so 1 is carried.
        return {a.high + b.high + (sum < a.low), sum};
    }
    friend constexpr limbs128 operator-(limbs128 a, limbs128 b) {
        // {1, 0} - {0, 1} borrows: high becomes 1 - 0 - 1 = 0, low wraps to all ones.
        return {a.high - b.high - (a.low < b.low), a.low - b.low};
    }
    friend constexpr bool operator==(limbs128 a, limbs128 b) = default;
    friend constexpr bool operator<(limbs128 a, limbs128 b) {
        return a.high != b.high ? a.high < b.high : a.low < b.low;
    }
    friend constexpr bool operator>(limbs128 a, limbs128 b) { return b < a; }
    friend constexpr bool operator>=(limbs128 a, limbs128 b) { return !(a < b); }
};

// Zero gives 64 + 64 = 128, which is out of range as a shift count.
constexpr int leading_zeros(limbs128 v) { return v.high ? std::countl_zero(v.high) : 64 + std::countl_zero(v.low); }
constexpr std::uint64_t low_bits(limbs128 v) { return v.low; }

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 native128;
constexpr int leading_zeros(native128 v) {
    const auto high = static_cast<std::uint64_t>(v >> 64);
    return high ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(v));
}
constexpr std::uint64_t low_bits(native128 v) { return static_cast<std::uint64_t>(v); }
using wide = native128;
#else
using wide = limbs128;
#endif

}  // namespace engine
