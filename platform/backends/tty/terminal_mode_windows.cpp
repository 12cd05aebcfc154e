// The console's input mode: line input and echo off for single keys, as termios does
// elsewhere.
#include "platform/backends/tty/terminal_mode.h"

#include <windows.h>

#include <io.h>

#include "platform/system/give_back.h"

namespace platform {

namespace {

// What the console's event handler needs to put the console back; set before the mode changes
// and cleared after it is restored.
HANDLE volatile saved_console = INVALID_HANDLE_VALUE;
DWORD saved_mode = 0;

void put_back() {
    const HANDLE console = saved_console;
    if (console != INVALID_HANDLE_VALUE) ::SetConsoleMode(console, saved_mode);
}

HANDLE console_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

struct terminal_mode_guard::settings {
    HANDLE console = INVALID_HANDLE_VALUE;
    DWORD mode = 0;
};

terminal_mode_guard::terminal_mode_guard(int fd, terminal_mode /*mode*/)
    : fd_(fd), saved_(std::make_unique<settings>()) {
    const HANDLE console = console_of(fd);
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !::GetConsoleMode(console, &mode)) return;
    saved_->console = console;
    saved_->mode = mode;
    saved_mode = mode;
    saved_console = console;
    hold_terminal_settings(put_back, nullptr);
    active_ = ::SetConsoleMode(console, mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) != 0;
    if (!active_) saved_console = INVALID_HANDLE_VALUE;
}

terminal_mode_guard::~terminal_mode_guard() {
    if (!active_) return;
    // The unread rest of a key is dropped with the mode, as on a terminal.
    ::FlushConsoleInputBuffer(saved_->console);
    ::SetConsoleMode(saved_->console, saved_->mode);
    saved_console = INVALID_HANDLE_VALUE;
}

}  // namespace platform
