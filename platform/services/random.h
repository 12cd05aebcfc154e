#pragma once
// The run-time library's random numbers: a linear congruential generator, never seeded. Its
// state is the run's (session.h).
#include <cstdint>

namespace platform {

// Integers 0 to 32767: state = state * 214013 + 2531011 (mod 2^32), from state 1; each call
// advances the state once and returns bits 16 to 30.
int rand();

std::uint32_t rand_state();
void set_rand_state(std::uint32_t state);

// The state that `steps` calls of rand would leave, reached in O(log steps).
std::uint32_t rand_state_after(std::uint32_t state, std::uint64_t steps);

constexpr std::uint32_t rand_multiplier = 214013;
constexpr std::uint32_t rand_increment = 2531011;

constexpr std::uint32_t next_rand_state(std::uint32_t state) { return state * rand_multiplier + rand_increment; }
constexpr int rand_value(std::uint32_t state) { return static_cast<int>((state >> 16) & 32767); }

}  // namespace platform
