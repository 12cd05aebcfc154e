#pragma once
// A flight: a sequence of views from one rectangle of the plane into another, at one size, as
// a zoom video shows it. The scale goes in its logarithm (the same zoom each frame), eased in
// and out; the target (the centre of the last view) keeps its place on the screen while the
// zoom goes on, and glides to the middle meanwhile, so that it never leaves the frame where it
// is in the first one, and the centre moves along one line, never back.
#include <span>

#include "platform/view/view.h"

namespace platform {

// The rectangle at `time` (0: `from` exactly, 1: `to` exactly) of the flight from `from` into
// `to`, which have the same shape.
plane_rect flight_at(const plane_rect& from, const plane_rect& to, double time);

// The time of frame `frame` (from 0) of `frames`: the first at 0, the last at 1.
double flight_time(int frame, int frames);

// The frames of a flight of `seconds` at `fps` frames a second: at least the first and the last.
int flight_frames(double seconds, int fps);

// A flight through several views in turn (a zoom into each view the user stopped at): from
// `stops`' first into its second, and on into each next, one segment of `segment_frames`
// frames each, whose last frame is the next one's first. Its frames in all (at least one).
int flight_frames_through(std::size_t stops, int segment_frames);
// The rectangle of frame `frame` of that flight: each segment flown as flight_at flies it, so
// that the frames at the segments' ends are the stops themselves, exactly.
plane_rect flight_through(std::span<const plane_rect> stops, int segment_frames, int frame);

}  // namespace platform
