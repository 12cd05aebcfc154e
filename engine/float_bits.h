#pragma once
// A float's bits and back. The compilers' builtin, which std::bit_cast is made of: the C++
// library of some targets (emscripten's) does not have std::bit_cast yet.
#include <cstdint>

namespace engine {

constexpr std::uint32_t float_bits(float f) { return __builtin_bit_cast(std::uint32_t, f); }
constexpr float float_from_bits(std::uint32_t bits) { return __builtin_bit_cast(float, bits); }

}  // namespace engine
