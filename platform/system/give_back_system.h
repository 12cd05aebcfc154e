#pragma once
// What give_back.cpp needs of the system, in calls a signal handler may make.
#include <string_view>

namespace platform::held {

void write_raw(int fd, std::string_view text);
void sleep_a_millisecond();
// Before a stop (Ctrl+Z): the terminal given back as give_back_all does, but the file being
// written kept, for the save goes on when the program continues; after it, the settings, the
// screen and the title taken again (give_back.cpp).
void give_back_terminal();
void take_all_again();

}  // namespace platform::held
