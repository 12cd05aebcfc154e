/*
 * Runs one job at a time, on a thread or, failing that, inside start(). The job reports through
 * atomics and leaves its text in note_; started_, which the job never touches, stays set until
 * take_note() or stop() has joined the thread.
 */
#include "platform/session/video_maker.h"

#include <system_error>

#include "platform/system/cores.h"

namespace platform {

bool video_maker::start(making make) {
    if (started_) return false;
    stop_ = false;
    done_ = false;
    frames_done_ = 0;
    frames_total_ = 0;
    started_ = true;
    const auto run = [this, make = std::move(make)] {
        note_ = make(
            [this](int done, int total) {
                frames_total_.store(total, std::memory_order_relaxed);
                frames_done_.store(done, std::memory_order_relaxed);
            },
            &stop_);
        // Pairs with the acquire load in take_note(), so note_ is fully written when read there.
        done_.store(true, std::memory_order_release);
    };
    if (threads_can_start()) {
        try {
            // The thread gets a copy, leaving run whole for the call below.
            thread_ = std::thread(run);
            return true;
        } catch (const std::system_error&) {
            // No thread after all: made here, while the display waits.
        }
    }
    run();
    return true;
}

std::optional<unsigned> video_maker::percent() const {
    if (!started_ || done_.load(std::memory_order_acquire)) return std::nullopt;
    const int total = frames_total_.load(std::memory_order_relaxed);
    const int done = frames_done_.load(std::memory_order_relaxed);
    if (total <= 0) return 0u;
    // Widened first: 30,000,000 frames times 100 overflows a 32-bit int.
    return static_cast<unsigned>(static_cast<long long>(done) * 100 / total);
}

std::optional<std::string> video_maker::take_note() {
    if (!started_ || !done_.load(std::memory_order_acquire)) return std::nullopt;
    // Joined before another start(): assigning over a joinable std::thread ends the program.
    if (thread_.joinable()) thread_.join();
    started_ = false;
    return std::move(note_);
}

void video_maker::stop() {
    if (!started_) return;
    stop_.store(true, std::memory_order_relaxed);
    if (thread_.joinable()) thread_.join();
    started_ = false;
}

}  // namespace platform
