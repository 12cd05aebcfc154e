#include "platform/port/backend.h"

#include <thread>

namespace platform {

void backend::wait_for_events(std::chrono::milliseconds longest, key_buffer& /*keys*/) { std::this_thread::sleep_for(longest); }

void backend::report_gesture(const view_gesture& gesture) {
    // A pan right after a pan of the same picture area adds to it: the queue grows by the
    // gestures that change the kind, not by every move of a drag.
    if (gesture.what == view_gesture::kind::pan && !reports_.empty()) {
        backend_report& last = reports_.back();
        if (last.what == backend_report::kind::gesture && last.gesture.what == view_gesture::kind::pan &&
            last.gesture.width == gesture.width && last.gesture.height == gesture.height) {
            last.gesture.x += gesture.x;
            last.gesture.y += gesture.y;
            return;
        }
    }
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
