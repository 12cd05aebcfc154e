#include "platform/port/backend.h"

#include <thread>

namespace platform {

void backend::wait_for_events(std::chrono::milliseconds longest) { std::this_thread::sleep_for(longest); }

void backend::report_gesture(const view_gesture& gesture) {
    // A zoom or a pan right after one of the same picture area adds to it: however fast the
    // wheel's notches, a pinch's steps and a drag's moves come, they are one, and none is lost.
    if (!reports_.empty())
        if (auto* last = std::get_if<gesture_reported>(&reports_.back()); last && add_gesture(last->gesture, gesture))
            return;
    reports_.emplace_back(gesture_reported{gesture});
}

void backend::report_failure(std::string why) {
    // One waits at a time: a backend whose terminal has gone finds so at every call.
    if (why.empty()) return;
    for (const backend_report& report : reports_)
        if (std::holds_alternative<failure_reported>(report)) return;
    reports_.emplace_back(failure_reported{std::move(why)});
}

}  // namespace platform
