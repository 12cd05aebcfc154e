#include "platform/port/backend.h"

#include <thread>

namespace platform {

void backend::wait_for_events(std::chrono::milliseconds longest, key_buffer& /*keys*/) {
    std::this_thread::sleep_for(longest);
}

void backend::report_gesture(const view_gesture& gesture) {
    // A zoom or a pan right after one of the same picture area adds to it: however fast the
    // wheel's notches, a pinch's steps and a drag's moves come, they are one, and none is lost.
    if (!reports_.empty() && reports_.back().what == backend_report::kind::gesture &&
        add_gesture(reports_.back().gesture, gesture))
        return;
    reports_.push_back({backend_report::kind::gesture, {}, gesture});
}

void backend::report_failure(std::string why) {
    // One waits at a time: a backend whose terminal has gone finds so at every call.
    if (why.empty()) return;
    for (const backend_report& report : reports_)
        if (report.what == backend_report::kind::failed) return;
    reports_.push_back({backend_report::kind::failed, std::move(why)});
}

}  // namespace platform
