/*
 * Works out stops and due times from counts alone: it keeps no state and reads no clock.
 */
#include "platform/pace.h"

#include <algorithm>

namespace platform {

namespace {

std::uint64_t next_doubling(std::uint64_t done) {
    std::uint64_t stop = 1;
    while (stop <= done) stop *= 2;
    return stop;
}

}  // namespace

std::uint64_t next_drawing_stop(const drawing_plan& plan, std::uint64_t done, std::uint64_t total) {
    std::uint64_t stop = total;
    if (plan.rate) {
        // Rounded up, so the stops never outnumber the pace's: rate 1000 gives parts of 17, and
        // done 20 leads to stop 34.
        const std::uint64_t part = std::max<std::uint64_t>(1, (plan.rate + pace_stops_per_second - 1) / pace_stops_per_second);
        stop = std::min(stop, (done / part + 1) * part);
    }
    if (plan.stop_at_doublings) stop = std::min(stop, next_doubling(done));
    return stop;
}

std::chrono::nanoseconds due_after(std::uint64_t done, std::uint64_t rate) {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<long double>(done) * 1e9L / static_cast<long double>(rate)));
}

}  // namespace platform
