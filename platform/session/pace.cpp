#include "platform/session/pace.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace platform {

namespace {

std::uint64_t next_doubling(std::uint64_t done) {
    std::uint64_t stop = 1;
    while (stop <= done) stop *= 2;
    return stop;
}

// Frames after 1, 2, 4, 8, ... iterations spent the first second and a half of a recording on
// a handful of points (145 of the 8772 of a tree of 32767): the frames start where the tree
// shows, as many of them as the doublings gave, so that the recording is as long.
constexpr std::uint64_t first_frame = 256;

std::uint64_t next_frame(std::uint64_t done, std::uint64_t total) {
    if (total <= 2 * first_frame) return next_doubling(done);
    const int frames = std::bit_width(total);
    const long double factor = std::pow(static_cast<long double>(total) / first_frame, 1.0L / (frames - 1));
    long double stop = first_frame;
    for (int frame = 0; frame + 1 < frames; ++frame, stop *= factor)
        if (const auto at = static_cast<std::uint64_t>(std::llround(stop)); at > done) return at;
    return total;
}

}  // namespace

std::uint64_t next_drawing_stop(const drawing_plan& plan, std::uint64_t done, std::uint64_t total) {
    std::uint64_t stop = total;
    if (plan.rate) {
        const std::uint64_t part =
            std::max<std::uint64_t>(1, (plan.rate + pace_stops_per_second - 1) / pace_stops_per_second);
        stop = std::min(stop, (done / part + 1) * part);
    }
    if (plan.stop_for_frames) stop = std::min(stop, next_frame(done, total));
    return stop;
}

std::chrono::nanoseconds due_after(std::uint64_t done, std::uint64_t rate) {
    return std::chrono::nanoseconds(
        static_cast<std::int64_t>(static_cast<long double>(done) * 1e9L / static_cast<long double>(rate)));
}

}  // namespace platform
