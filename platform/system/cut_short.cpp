#include "platform/system/cut_short.h"

#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

struct work_in_progress {
    std::mutex mutex;
    std::condition_variable done;
    bool working = false;
    std::atomic<bool> asked{false};
};
work_in_progress& in_progress() {
    static work_in_progress work;
    return work;
}

}  // namespace

cut_short_work::cut_short_work() {
    const std::lock_guard lock(in_progress().mutex);
    in_progress().working = true;
}

cut_short_work::~cut_short_work() {
    std::unique_lock lock(in_progress().mutex);
    in_progress().working = false;
    in_progress().done.notify_all();
    // Cut short: the thread that took the signal ends the program now, and this one goes no
    // further (it would end the run its own way, as if no signal had come).
    if (in_progress().asked) in_progress().done.wait(lock, [] { return false; });
}

const std::atomic<bool>& cut_short_work::flag() { return in_progress().asked; }

void cut_short_before_ending() {
    std::unique_lock lock(in_progress().mutex);
    in_progress().asked = true;
    in_progress().done.wait(lock, [] { return !in_progress().working; });
}

}  // namespace platform
