#pragma once
// Eight walks side by side, each point set in a table of hits. One walk is a chain of
// dependent roundings that leaves the processor mostly waiting; eight independent ones keep it
// busy: with AVX2 and FMA, the generator and the choice of maps in one vector of eight lanes,
// the arithmetic in two vectors of four whose steps interleave.
#include <cstdint>

#include "tree/step_double.h"

namespace tree {

constexpr std::uint32_t walk_lanes = 8;

// Walks each of the eight points `steps` steps with its own generator state, setting the bit
// of its window_index in `hits` (set_hit) for every point inside the plotting window.
void walk_side_by_side(const walk_table& table, walk_point (&points)[walk_lanes], std::uint32_t (&states)[walk_lanes],
                       std::uint64_t steps, std::uint8_t* hits);

// The portable lanes: the same in plain C++, for processors without AVX2 and FMA and builds with
// FRACTAL_TREE_PORTABLE (and to test the other against).
void walk_side_by_side_plain(const walk_table& table, walk_point (&points)[walk_lanes], std::uint32_t (&states)[walk_lanes],
                             std::uint64_t steps, std::uint8_t* hits);

}  // namespace tree
