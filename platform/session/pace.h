#pragma once
// A drawing in parts: at a steady pace (--rate), or with stops now and then so that its growth
// can be recorded. Where the stops fall and when each is due; the session runs the loop.
#include <chrono>
#include <cstdint>

namespace platform {

struct drawing_plan {
    std::uint64_t rate = 0;        // iterations a second; 0: as fast as the machine goes
    bool stop_for_frames = false;  // stops for a recording's frames as well (next_drawing_stop)

    // Whether a drawing has stops at all; without any, it runs straight through.
    bool in_parts() const { return rate != 0 || stop_for_frames; }
};

// The stops of the pace: so many a second that the growth looks smooth.
constexpr std::uint64_t pace_stops_per_second = 60;

// The next stop after `done`: more than done, at most total. A recording's frames: as many as
// the count has binary digits, the first after 256 iterations and each a constant factor
// further, the last at the count; a count of 512 or less stops at 1, 2, 4, 8, ...
std::uint64_t next_drawing_stop(const drawing_plan& plan, std::uint64_t done, std::uint64_t total);

// How long after the start `done` iterations are due at `rate` a second.
std::chrono::nanoseconds due_after(std::uint64_t done, std::uint64_t rate);

}  // namespace platform
