#pragma once
// What give_back.cpp needs of the system, in calls a signal handler may make.
#include <string_view>

namespace platform::held {

void write_raw(int fd, std::string_view text);
void sleep_a_millisecond();
// After a stop (Ctrl+Z): the settings, the screen and the title taken again (give_back.cpp).
void take_all_again();

}  // namespace platform::held
