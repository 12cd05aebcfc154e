#pragma once
// A walk of the iteration on one thread, in the double arithmetic of the engine's step.
#include <cstdint>

#include "engine/step_double.h"
#include "platform/services/random.h"

namespace engine {

// Steps a walk takes between looks at whether to stop and what to show: per lane, about 6 ms.
constexpr std::uint64_t steps_between_publishing = 1u << 18;

// Walks `steps` iterations from `point`, advancing the generator `state`; `visit` sees each
// new point.
template <typename Visit>
walk_point walk(const walk_table& table, walk_point point, std::uint32_t& state, std::uint64_t steps, Visit visit) {
    std::uint32_t s = state;
    for (std::uint64_t n = 0; n < steps; ++n) {
        s = platform::next_rand_state(s);
        point = exact_step(table, point, platform::rand_value(s));
        visit(point);
    }
    state = s;
    return point;
}

}  // namespace engine
