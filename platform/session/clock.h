#pragma once
// The time the session's parts go by: the steady clock, handed in, so that a test can hand
// them one of its own and move it on instead of sleeping.
#include <chrono>
#include <functional>

namespace platform {

using clock_time = std::chrono::steady_clock::time_point;
using clock_reading = std::function<clock_time()>;

inline clock_reading steady_clock_reading() {
    return [] { return std::chrono::steady_clock::now(); };
}

}  // namespace platform
