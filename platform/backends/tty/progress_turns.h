#pragma once
// How a progress line's writes and its erasing when the terminal is given back take turns,
// for both systems' terminal_mode: they come from different threads (the drawing's, and the one
// that takes a signal or Ctrl+C), and a bar written just after the erase would stay on the
// screen. Lock-free atomics only, as the giving back runs in a signal handler.
#include <atomic>

namespace platform {

class progress_turns {
public:
    static_assert(std::atomic<bool>::is_always_lock_free, "used in signal handlers");

    // Makes the write `write()` unless the terminal is being given back.
    template <typename Write>
    void write(Write write) {
        writing_ = true;
        if (!giving_back_) write();
        writing_ = false;
    }

    // Marks the terminal as given back and waits for a write under way, `sleep_a_millisecond()`
    // at a time, up to 100 ms: a handler may have interrupted the writing thread itself.
    template <typename Sleep>
    void give_back(Sleep sleep_a_millisecond) {
        giving_back_ = true;
        for (int waits = 0; writing_ && waits < 100; ++waits) sleep_a_millisecond();
    }

    // The terminal taken again (after a stop): the line may be written again.
    void take_again() { giving_back_ = false; }

private:
    std::atomic<bool> giving_back_{false}, writing_{false};
};

}  // namespace platform
