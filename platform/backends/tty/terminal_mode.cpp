#include "platform/backends/tty/terminal_mode.h"

#include <cerrno>
#include <csignal>
#include <cstddef>

#include <unistd.h>

namespace platform {

namespace {

// What the signal handler needs to put the terminal back; only plain data, set before the
// mode changes and cleared after it is restored.
volatile sig_atomic_t saved_fd = -1;
termios saved_settings, changed_settings;
volatile sig_atomic_t screen_fd = -1;
const char* volatile screen_take = nullptr;
const char* volatile screen_restore = nullptr;
volatile sig_atomic_t title_fd = -1;
const char* volatile title_take = nullptr;
const char* volatile title_restore = nullptr;
volatile sig_atomic_t resumed = 0;

void write_sequence(int fd, const char* sequence) {
    std::size_t length = 0;
    while (sequence[length]) ++length;
    if (::write(fd, sequence, length) < 0) {
        // Nothing more can be done for a terminal that is gone.
    }
}

// Ctrl+Z: the terminal goes back to the shell as it was, the program stops; when it is
// continued (fg), it takes the terminal again, and the backend is told to redraw.
void stop_and_resume(int) {
    const int saved_errno = errno;
    restore_terminal_now();
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // it is held while its handler runs
    std::raise(SIGTSTP);
    // Continued here.
    std::signal(SIGTSTP, stop_and_resume);
    const int fd = saved_fd;
    if (fd >= 0) ::tcsetattr(fd, TCSANOW, &changed_settings);
    const int screen = screen_fd;
    const char* take = screen_take;
    if (screen >= 0 && take) write_sequence(screen, take);
    const int title = title_fd;
    const char* save_title = title_take;
    if (title >= 0 && save_title) write_sequence(title, save_title);
    resumed = 1;
    errno = saved_errno;
}

}  // namespace

void restore_terminal_now() {
    const int fd = saved_fd;
    if (fd >= 0) ::tcsetattr(fd, TCSAFLUSH, &saved_settings);
    const int screen = screen_fd;
    const char* sequence = screen_restore;
    if (screen >= 0 && sequence) write_sequence(screen, sequence);
    const int title = title_fd;
    const char* title_sequence = title_restore;
    if (title >= 0 && title_sequence) write_sequence(title, title_sequence);
}

void set_title_sequences(int fd, const char* take, const char* give_back) {
    title_take = take;
    title_restore = give_back;
    title_fd = give_back ? fd : -1;
}

void set_screen_sequences(int fd, const char* take, const char* give_back) {
    screen_take = take;
    screen_restore = give_back;
    screen_fd = give_back ? fd : -1;
}

void handle_stop_and_continue() {
    struct sigaction action {};
    action.sa_handler = stop_and_resume;
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    // A program started with Ctrl+Z ignored (as some job controls do) keeps it ignored.
    if (sigaction(SIGTSTP, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) return;
    sigaction(SIGTSTP, &action, nullptr);
}

bool take_resumed() {
    if (!resumed) return false;
    resumed = 0;
    return true;
}

terminal_mode_guard::terminal_mode_guard(int fd, terminal_mode /*mode*/) : fd_(fd) {
    if (::tcgetattr(fd, &saved_) != 0) return;
    termios changed = saved_;
    changed.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    changed.c_cc[VMIN] = 1;
    changed.c_cc[VTIME] = 0;
    saved_settings = saved_;
    changed_settings = changed;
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
