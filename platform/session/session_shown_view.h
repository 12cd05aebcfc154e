#pragma once
// A view a session shows (session_view.cpp), and the drawing of its marks on a thread of its own.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/session/session.h"
#include "platform/view/view.h"

namespace platform {

struct session::shown_view {
    view shown;
    std::unique_ptr<view_marks> marks;
    std::uint64_t points = 0;  // how many of the run's points it holds once drawn
    std::thread drawing;
    std::atomic<bool> drawn{false};  // its thread has done (drawn, or abandoned)
    bool shown_drawn = false;  // presented since it was drawn
    std::chrono::steady_clock::time_point last_shown{};

    // Only once its drawing has been abandoned, or has ended: the join waits for the thread.
    ~shown_view() {
        if (!drawing.joinable()) return;
        marks->abandon();
        drawing.join();
    }
};

}  // namespace platform
