#pragma once
// A view a session shows (session_view.cpp), and the drawing of its marks on a thread of its own.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/session.h"
#include "platform/view.h"

namespace platform {

struct session::shown_view {
    view shown;
    std::unique_ptr<view_marks> marks;
    std::uint64_t points = 0;  // how many of the run's points it holds once drawn
    std::thread drawing;
    std::atomic<bool> drawn{false};
    bool shown_drawn = false;  // presented since it was drawn
    std::chrono::steady_clock::time_point last_shown{};

    void stop() {
        if (!drawing.joinable()) return;
        marks->abandon();
        drawing.join();
    }
    ~shown_view() { stop(); }
};

}  // namespace platform
