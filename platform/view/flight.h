#pragma once
// A flight: a sequence of views from one rectangle of the plane into another, at one size, as
// a zoom video shows it. The scale goes in its logarithm (the same zoom each frame), eased in
// and out; the target (the centre of the last view) keeps its place on the screen while the
// zoom goes on, and glides to the middle meanwhile, so that it never leaves the frame where it
// is in the first one, and the centre moves along one line, never back.
#include "platform/view/view.h"

namespace platform {

// The rectangle at `time` (0: `from` exactly, 1: `to` exactly) of the flight from `from` into
// `to`, which have the same shape.
plane_rect flight_at(const plane_rect& from, const plane_rect& to, double time);

// The time of frame `frame` (from 0) of `frames`: the first at 0, the last at 1.
double flight_time(int frame, int frames);

// The frames of a flight of `seconds` at `fps` frames a second: at least the first and the last.
int flight_frames(double seconds, int fps);

}  // namespace platform
