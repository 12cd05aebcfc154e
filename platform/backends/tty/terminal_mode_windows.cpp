// The console's input mode: line input and echo off for single keys, as termios does
// elsewhere. Windows has no job control, so there is no stop and continue to handle.
#include "platform/backends/tty/terminal_mode.h"

#include <windows.h>

#include <io.h>

#include <cstddef>

#include "platform/backends/tty/progress_turns.h"
#include "platform/io/write_fd.h"

namespace platform {

namespace {

// What the console's event handler needs to put the console back; set before the mode changes
// and cleared after it is restored.
HANDLE volatile saved_console = INVALID_HANDLE_VALUE;
DWORD saved_mode = 0;

// A pair of sequences that take something of the console (its screen, its title) and give it
// back, and where to write them.
struct taken_part {
    volatile int fd = -1;
    const char* volatile take = nullptr;
    const char* volatile give_back = nullptr;
};
taken_part screen_part, title_part, progress_part;

void write_part(const taken_part& part) {
    const int fd = part.fd;
    const char* sequence = part.give_back;
    if (fd < 0 || !sequence) return;
    std::size_t length = 0;
    while (sequence[length]) ++length;
    ::_write(fd, sequence, static_cast<unsigned>(length));
}

void set_part(taken_part& part, int fd, const char* take, const char* give_back) {
    part.take = take;
    part.give_back = give_back;
    part.fd = give_back ? fd : -1;
}

progress_turns progress_writes;

HANDLE console_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

struct terminal_mode_guard::settings {
    HANDLE console = INVALID_HANDLE_VALUE;
    DWORD mode = 0;
};

void restore_terminal_now() {
    const HANDLE console = saved_console;
    if (console != INVALID_HANDLE_VALUE) ::SetConsoleMode(console, saved_mode);
    write_part(screen_part);
    write_part(title_part);
    progress_writes.give_back([] { ::Sleep(1); });
    write_part(progress_part);
}

void set_title_sequences(int fd, const char* take, const char* give_back) { set_part(title_part, fd, take, give_back); }

void write_progress(int fd, const std::string& text, const char* erase) {
    progress_writes.write([&] {
        set_part(progress_part, fd, nullptr, erase);
        write_fd_or_let_go(fd, text);
    });
}

void forget_progress(int fd) { set_part(progress_part, fd, nullptr, nullptr); }

void set_screen_sequences(int fd, const char* take, const char* give_back) { set_part(screen_part, fd, take, give_back); }

void handle_stop_and_continue() {}

bool take_resumed() { return false; }

terminal_mode_guard::terminal_mode_guard(int fd, terminal_mode /*mode*/) : fd_(fd), saved_(std::make_unique<settings>()) {
    const HANDLE console = console_of(fd);
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !::GetConsoleMode(console, &mode)) return;
    saved_->console = console;
    saved_->mode = mode;
    saved_mode = mode;
    saved_console = console;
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
