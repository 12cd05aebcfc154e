#include "platform/backends/tty/terminal_mode.h"

#include <csignal>
#include <cstddef>

#include <unistd.h>

namespace platform {

namespace {

// What the signal handler needs to put the terminal back; only plain data, set before the
// mode changes and cleared after it is restored.
volatile sig_atomic_t saved_fd = -1;
termios saved_settings;
volatile sig_atomic_t screen_fd = -1;
const char* volatile screen_restore = nullptr;

}  // namespace

void restore_terminal_now() {
    const int fd = saved_fd;
    if (fd >= 0) ::tcsetattr(fd, TCSAFLUSH, &saved_settings);
    const int screen = screen_fd;
    const char* sequence = screen_restore;
    if (screen >= 0 && sequence) {
        std::size_t length = 0;
        while (sequence[length]) ++length;
        if (::write(screen, sequence, length) < 0) {
            // Nothing more can be done for a terminal that is gone.
        }
    }
}

void set_screen_restore(int fd, const char* sequence) {
    screen_restore = sequence;
    screen_fd = sequence ? fd : -1;
}

terminal_mode_guard::terminal_mode_guard(int fd, terminal_mode /*mode*/) : fd_(fd) {
    if (::tcgetattr(fd, &saved_) != 0) return;
    termios changed = saved_;
    changed.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    changed.c_cc[VMIN] = 1;
    changed.c_cc[VTIME] = 0;
    saved_settings = saved_;
    saved_fd = fd;
    active_ = ::tcsetattr(fd, TCSANOW, &changed) == 0;
    if (!active_) saved_fd = -1;
}

terminal_mode_guard::~terminal_mode_guard() {
    if (!active_) return;
    // TCSAFLUSH drops the unread rest of a key that sends several bytes (arrows, F-keys).
    ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    saved_fd = -1;
}

}  // namespace platform
