#pragma once
// Long work that a termination signal cuts short rather than ends: a video's flight keeps the
// frames it has, in a file that plays. The thread that takes the signals asks it to stop
// (cut_short_before_ending) and waits until it has finished before it ends the program; the
// work reads the flag between its steps, and hands it to the walks it starts (view_walk's
// `abandoned`), which stop within a short block.
#include <atomic>

namespace platform {

// The work, while one lives: at most one at a time (the session's thread's). Cut short, its
// thread stops where the work ends, and the program ends by the signal.
class cut_short_work {
public:
    cut_short_work();
    ~cut_short_work();
    cut_short_work(const cut_short_work&) = delete;
    cut_short_work& operator=(const cut_short_work&) = delete;

    // Whether a signal has asked it to stop; the flag, for the walks.
    bool asked() const { return flag().load(std::memory_order_relaxed); }
    static const std::atomic<bool>& flag();
};

// For the thread that takes the termination signals: the work in progress, if any, is asked
// to stop, and waited for until it has finished; none begins after this.
void cut_short_before_ending();

}  // namespace platform
