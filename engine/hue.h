#pragma once
// A point's colour coordinate (--hue-by maps), as flame renderers colour by map: each map k
// has a place k / 3 on the palette, and each step moves the coordinate halfway to the place of
// the map applied, c = (c + k / 3) / 2, from 0 at the run's start.
//
// The coordinate is held as 3 c in 62-bit fixed point, so that a step is a shift and an add
// that drops the lowest bit: it then depends on the last 64 maps alone, exactly, and so on the
// generator's state alone (the generator is a bijection). A chunk of a run finds it from its
// state, whatever walked before, as its point is found by a warm-up.
#include <cstdint>

#include "engine/step_double.h"
#include "platform/services/random.h"

namespace engine {

// Steps after which nothing of a coordinate's start is left.
constexpr int hue_memory = 64;

// The map that random number j picks, as exact_step picks it.
inline int map_of(const walk_table& t, int j) { return (j >= t.p0) + (j >= t.p1) + (j >= t.p2); }

// 3 c 2^62 after map `map` (3 c = (3 c + map) / 2; at most 3 2^62, within 64 bits).
constexpr std::uint64_t next_hue(std::uint64_t hue, int map) {
    return (hue >> 1) + (static_cast<std::uint64_t>(map) << 61);
}
// The coordinate, 0 to 1.
constexpr double hue_value(std::uint64_t hue) { return static_cast<double>(hue) * (1.0 / (3.0 * 0x1p62)); }

// The coordinate of a run from `start` where the generator stands at `state`: the last 64 maps,
// or those since the start where it is fewer steps away (no state of a run comes twice: a run
// is shorter than the generator's period).
inline std::uint64_t hue_at(const walk_table& table, std::uint32_t start, std::uint32_t state) {
    std::uint32_t s = platform::rand_state_after(state, (std::uint64_t{1} << 32) - hue_memory);
    std::uint64_t hue = 0;
    for (int n = 0; n < hue_memory; ++n) {
        if (s == start) hue = 0;  // the run starts here: nothing before counts
        s = platform::next_rand_state(s);
        hue = next_hue(hue, map_of(table, platform::rand_value(s)));
    }
    return s == start ? 0 : hue;
}

// walk() with the coordinate: `visit` sees each new point and its coordinate (0 to 1).
template <typename Visit>
walk_point walk_hued(const walk_table& table, walk_point point, std::uint32_t& state, std::uint64_t& hue,
                     std::uint64_t steps, Visit visit) {
    std::uint32_t s = state;
    std::uint64_t h = hue;
    for (std::uint64_t n = 0; n < steps; ++n) {
        s = platform::next_rand_state(s);
        const int j = platform::rand_value(s);
        point = exact_step(table, point, j);
        h = next_hue(h, map_of(table, j));
        visit(point, hue_value(h));
    }
    state = s;
    hue = h;
    return point;
}

}  // namespace engine
