#include "platform/backends/tty/terminal_mode.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <ctime>

#include <termios.h>
#include <unistd.h>

#include "platform/backends/tty/progress_turns.h"
#include "platform/io/write_fd.h"

namespace platform {

namespace {

// What the signal handler needs to put the terminal back; only plain data, set before the
// mode changes and cleared after it is restored.
volatile sig_atomic_t saved_fd = -1;
termios saved_settings, changed_settings;
volatile sig_atomic_t resumed = 0;

// A pair of sequences that take something of the terminal (its screen, its title) and give it
// back, and where to write them.
struct taken_part {
    volatile sig_atomic_t fd = -1;
    const char* volatile take = nullptr;
    const char* volatile give_back = nullptr;
};
taken_part screen_part, title_part, progress_part;

void write_sequence(int fd, const char* sequence) {
    std::size_t length = 0;
    while (sequence[length]) ++length;
    if (::write(fd, sequence, length) < 0) {
        // Nothing more can be done for a terminal that is gone.
    }
}

// Writes the part's take (or give_back) sequence, if the part is held.
void write_part(const taken_part& part, bool take) {
    const int fd = part.fd;
    const char* sequence = take ? part.take : part.give_back;
    if (fd >= 0 && sequence) write_sequence(fd, sequence);
}

void set_part(taken_part& part, int fd, const char* take, const char* give_back) {
    part.take = take;
    part.give_back = give_back;
    part.fd = give_back ? fd : -1;
}

progress_turns progress_writes;

// nanosleep, as a signal handler may call it.
void sleep_a_millisecond() {
    const timespec millisecond{0, 1000000};
    ::nanosleep(&millisecond, nullptr);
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
    write_part(screen_part, true);
    write_part(title_part, true);
    progress_writes.take_again();
    resumed = 1;
    errno = saved_errno;
}

}  // namespace

void restore_terminal_now() {
    const int fd = saved_fd;
    if (fd >= 0) ::tcsetattr(fd, TCSAFLUSH, &saved_settings);
    write_part(screen_part, false);
    write_part(title_part, false);
    progress_writes.give_back(sleep_a_millisecond);
    write_part(progress_part, false);
}

void set_title_sequences(int fd, const char* take, const char* give_back) { set_part(title_part, fd, take, give_back); }

void write_progress(int fd, const std::string& text, const char* erase) {
    progress_writes.write([&] {
        set_part(progress_part, fd, nullptr, erase);
        write_fd_or_let_go(fd, text);
    });
}

void forget_progress(int fd) { set_part(progress_part, fd, nullptr, nullptr); }

void set_screen_sequences(int fd, const char* take, const char* give_back) {
    set_part(screen_part, fd, take, give_back);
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

struct terminal_mode_guard::settings {
    termios kept{};
};

terminal_mode_guard::terminal_mode_guard(int fd, terminal_mode /*mode*/) : fd_(fd), saved_(std::make_unique<settings>()) {
    termios& before = saved_->kept;
    if (::tcgetattr(fd, &before) != 0) return;
    termios changed = before;
    changed.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    changed.c_cc[VMIN] = 1;
    changed.c_cc[VTIME] = 0;
    saved_settings = before;
    changed_settings = changed;
    saved_fd = fd;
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
