#pragma once
// A clock that stands still until a test moves it on, for the parts of a session that go by
// time (session/clock.h): a test moves it as far as it means to wait, and sleeps for none of it.
#include "platform/session/clock.h"

struct test_clock {
    // Not the clock's zero: a real clock has long been running when a session starts.
    platform::clock_time now = platform::clock_time{} + std::chrono::hours(1);
    platform::clock_reading reading() {
        return [this] { return now; };
    }
};
