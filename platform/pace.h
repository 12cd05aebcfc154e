#pragma once
// A drawing in parts: at a steady pace (--rate), or with stops now and then so that its growth
// can be recorded. The drawing asks where its next stop is and reports each one it reaches;
// what happens there (a wait for the pace, a frame of a recording) is the platform's.
#include <cstdint>

namespace platform {

struct drawing_plan {
    std::uint64_t rate = 0;          // iterations a second; 0: as fast as the machine goes
    bool stop_at_doublings = false;  // stops after 1, 2, 4, 8, ... iterations as well
};

void set_drawing_plan(const drawing_plan& plan);
const drawing_plan& current_drawing_plan();

// Whether a drawing has stops at all; without any, it runs straight through as it always has.
bool drawing_in_parts();

// What is told of each stop once the screen holds the iterations done so far (a recorder).
using stop_watcher = void (*)(std::uint64_t done, std::uint64_t total);
void set_stop_watcher(stop_watcher watcher);

// A drawing of `total` iterations starts: the pace is counted from here.
void drawing_starts(std::uint64_t total);
// The next stop after `done`: more than done, at most total.
std::uint64_t next_drawing_stop(std::uint64_t done, std::uint64_t total);
// The drawing has done `done` iterations: tells the watcher, waits until the pace allows more
// (showing the screen and keeping the display answering meanwhile), and may end the run if
// the user asks. Between next_drawing_stop and this call, the progress a part reports counts
// from the stop before.
void drawing_stopped(std::uint64_t done, std::uint64_t total);

// The stops of the pace: so many a second that the growth looks smooth.
constexpr std::uint64_t pace_stops_per_second = 60;

}  // namespace platform
