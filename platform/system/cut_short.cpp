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
    const std::lock_guard lock(in_progress().mutex);
    in_progress().working = false;
    in_progress().done.notify_all();
}

const std::atomic<bool>& cut_short_work::flag() { return in_progress().asked; }

void cut_short_before_ending() {
    std::unique_lock lock(in_progress().mutex);
    in_progress().asked = true;
    in_progress().done.wait(lock, [] { return !in_progress().working; });
}

}  // namespace platform
