#include "platform/backends/tty/terminal_mode.h"

#include <csignal>

#include <termios.h>
#include <unistd.h>

#include "platform/system/give_back.h"

namespace platform {

namespace {

// What a signal's handler needs to put the terminal back, or to change it again after a stop;
// only plain data, set before the mode changes and cleared after it is restored.
volatile sig_atomic_t saved_fd = -1;
termios saved_settings, changed_settings;

// A program the shell has put in the background leaves the settings alone: they are the
// shell's now, and so is what the user types (which TCSAFLUSH would drop).
void put_back() {
    const int fd = saved_fd;
    if (fd >= 0 && ::tcgetpgrp(fd) == ::getpgrp()) ::tcsetattr(fd, TCSAFLUSH, &saved_settings);
}

void change_again() {
    const int fd = saved_fd;
    if (fd >= 0) ::tcsetattr(fd, TCSANOW, &changed_settings);
}

}  // namespace

struct terminal_mode_guard::settings {
    termios kept{};
};

terminal_mode_guard::terminal_mode_guard(int fd, terminal_mode /*mode*/)
    : fd_(fd), saved_(std::make_unique<settings>()) {
    termios& before = saved_->kept;
    if (::tcgetattr(fd, &before) != 0) return;
    termios changed = before;
    changed.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    changed.c_cc[VMIN] = 1;
    changed.c_cc[VTIME] = 0;
    saved_settings = before;
    changed_settings = changed;
    saved_fd = fd;
    hold_terminal_settings(put_back, change_again);
    active_ = ::tcsetattr(fd, TCSANOW, &changed) == 0;
    if (!active_) saved_fd = -1;
}

terminal_mode_guard::~terminal_mode_guard() {
    if (!active_) return;
    // TCSAFLUSH drops the unread rest of a key that sends several bytes (arrows, F-keys).
    ::tcsetattr(fd_, TCSAFLUSH, &saved_->kept);
    saved_fd = -1;
}

}  // namespace platform
