#include "platform/view/flight.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// 0 to 1 with no speed at either end.
double eased(double time) { return time * time * (3 - 2 * time); }

// One axis of the flight: from the span [from0, from1] into [to0, to1].
void fly_axis(double from0, double from1, double to0, double to1, double time, double& at0, double& at1) {
    const double from_size = from1 - from0, to_size = to1 - to0;
    const double size = from_size * std::pow(to_size / from_size, eased(time));
    // The target's place on the screen goes from where it was to the middle, in step with the
    // zoom while zooming in (so that it stays where it is as the view closes in on it), and
    // never faster than the view widens when zooming out: the part left of its way, a product of
    // two shares that only fall, so that the centre never turns back.
    const double target = (to0 + to1) / 2, start = (from0 + from1) / 2;
    const double left = std::min(1.0, size / from_size) * (1 - eased(time));
    const double centre = target + (start - target) * left;
    at0 = centre - size / 2;
    at1 = centre + size / 2;
}

}  // namespace

plane_rect flight_at(const plane_rect& from, const plane_rect& to, double time) {
    if (time <= 0) return from;
    if (time >= 1) return to;
    plane_rect at;
    fly_axis(from.x0, from.x1, to.x0, to.x1, time, at.x0, at.x1);
    fly_axis(from.y0, from.y1, to.y0, to.y1, time, at.y0, at.y1);
    return at;
}

double flight_time(int frame, int frames) { return frames > 1 ? static_cast<double>(frame) / (frames - 1) : 1; }

int flight_frames(double seconds, int fps) { return std::max(2, static_cast<int>(std::lround(seconds * fps))); }

int flight_frames_through(std::size_t stops, int segment_frames) {
    if (stops < 2 || segment_frames < 2) return 1;
    return 1 + static_cast<int>(stops - 1) * (segment_frames - 1);
}

plane_rect flight_through(std::span<const plane_rect> stops, int segment_frames, int frame) {
    if (stops.empty()) return {};
    const int last = flight_frames_through(stops.size(), segment_frames) - 1;
    if (frame <= 0 || last == 0) return stops.front();
    if (frame >= last) return stops.back();
    // The frame at a segment's end is the next segment's first, at its time 0.
    const int steps = segment_frames - 1;
    const auto segment = static_cast<std::size_t>(frame / steps);
    return flight_at(stops[segment], stops[segment + 1], flight_time(frame % steps, segment_frames));
}

}  // namespace platform
