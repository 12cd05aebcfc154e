#include "platform/pace.h"

#include <algorithm>
#include <chrono>

#include "platform/backend.h"
#include "platform/graphics.h"

namespace platform {

namespace {

using clock = std::chrono::steady_clock;

drawing_plan plan;
stop_watcher watcher = nullptr;
clock::time_point started;

// A wait is cut into pieces no longer than this, so that the display is looked at often.
constexpr auto longest_pause = std::chrono::milliseconds(20);

std::uint64_t next_doubling(std::uint64_t done) {
    std::uint64_t stop = 1;
    while (stop <= done) stop *= 2;
    return stop;
}

}  // namespace

void set_drawing_plan(const drawing_plan& chosen) { plan = chosen; }
const drawing_plan& current_drawing_plan() { return plan; }

bool drawing_in_parts() { return plan.rate != 0 || plan.stop_at_doublings; }

void set_stop_watcher(stop_watcher chosen) { watcher = chosen; }

void drawing_starts(std::uint64_t /*total*/) { started = clock::now(); }

std::uint64_t next_drawing_stop(std::uint64_t done, std::uint64_t total) {
    std::uint64_t stop = total;
    if (plan.rate) {
        const std::uint64_t part = std::max<std::uint64_t>(1, (plan.rate + pace_stops_per_second - 1) / pace_stops_per_second);
        stop = std::min(stop, (done / part + 1) * part);
    }
    if (plan.stop_at_doublings) stop = std::min(stop, next_doubling(done));
    set_drawing_part(done, total);
    return stop;
}

void drawing_stopped(std::uint64_t done, std::uint64_t total) {
    set_drawing_part(0, 0);
    if (watcher) watcher(done, total);
    if (plan.rate) {
        // Due at done / rate seconds from the start; a drawing behind its pace goes straight on.
        const auto due = started + std::chrono::nanoseconds(static_cast<std::int64_t>(
                                       static_cast<long double>(done) * 1e9L / static_cast<long double>(plan.rate)));
        for (auto now = clock::now(); now < due; now = clock::now()) {
            current_backend().pause(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::min<clock::duration>(due - now + std::chrono::microseconds(999), longest_pause)));
            end_run_if_asked();
        }
    }
    drawing_progress(done, total);
}

}  // namespace platform
