/*
 * State changes that return true only when something new happened, so that a caller can act on it
 * once.
 */
#include "platform/session/stages.h"

namespace platform {

bool run_stages::enter(stage next) {
    if (now_ == next) return false;
    now_ = next;
    return true;
}

bool run_stages::fail() {
    ending_ = true;
    if (failed_) return false;
    failed_ = true;
    return true;
}

bool run_stages::first_reply_again() {
    const bool first = another_run_ && first_reply_;
    // Used up in the first dialogue too, where the answer is false.
    first_reply_ = false;
    return first;
}

void run_stages::start_again() {
    asked_for_key_ = false;
    another_run_ = true;
    first_reply_ = true;
    replies_.clear();
}

}  // namespace platform
