// Windows has no job control: there is no stop and continue to handle.
#include "give_back_system.h"  // this library's own
#include "platform/system/give_back.h"

#include <windows.h>

#include <io.h>

namespace platform {

namespace held {

void write_raw(int fd, std::string_view text) { ::_write(fd, text.data(), static_cast<unsigned>(text.size())); }

void sleep_a_millisecond() { ::Sleep(1); }

}  // namespace held

void stop_and_continue() {}
void take_terminal_again() {}
void wake_this_thread_on_resume() {}
void handle_stop_and_continue() {}

bool take_resumed() { return false; }

}  // namespace platform
