#include "platform/io/terminal_info.h"

#include <windows.h>

#include <io.h>

namespace platform {

namespace {

HANDLE console_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

bool is_terminal(int fd) {
    DWORD mode = 0;
    return ::GetConsoleMode(console_of(fd), &mode) != 0;
}

// A console does not hang up under a running program: one closed ends it.
bool terminal_lost(int /*fd*/, int /*error*/) { return false; }
failure lost_terminal(int /*fd*/, int /*error*/) { return std::nullopt; }
bool terminal_hung_up(int /*fd*/) { return false; }

int terminal_columns(int fd) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(console_of(fd), &info)) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) return columns;
    }
    return 80;
}

void accept_escape_sequences(int fd) {
    DWORD mode = 0;
    const HANDLE console = console_of(fd);
    if (::GetConsoleMode(console, &mode)) ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace platform
