#pragma once
// Four walks side by side, each point set in a table of hits. One walk is a chain of
// dependent roundings that leaves the processor mostly waiting; four independent ones keep it
// busy, and with AVX2 they share each instruction.
#include <cstdint>

#include "tree/step_double.h"

namespace tree {

constexpr std::uint32_t walk_lanes = 4;

// Walks each of the four points `steps` steps with its own generator state, setting
// the bit of its window_index in `hits` (set_hit) for every point inside the plotting window.
void walk_four(const walk_table& table, walk_point (&points)[walk_lanes], std::uint32_t (&states)[walk_lanes],
               std::uint64_t steps, std::uint8_t* hits);

// The portable lanes: the same in plain C++, for processors without AVX2 and builds with
// FRACTAL_TREE_PORTABLE (and to test the other against).
void walk_four_plain(const walk_table& table, walk_point (&points)[walk_lanes], std::uint32_t (&states)[walk_lanes],
                     std::uint64_t steps, std::uint8_t* hits);

}  // namespace tree
