#include "platform/give_back.h"
#include "give_back_system.h"  // this library's own

#include <cerrno>
#include <csignal>
#include <ctime>

#include <unistd.h>

namespace platform {

namespace {

volatile sig_atomic_t resumed = 0;

// Ctrl+Z: the terminal goes back to the shell as it was, the program stops; when it is
// continued (fg), it takes the terminal again, and the backend is told to redraw.
void stop_and_resume(int) {
    const int saved_errno = errno;
    held::give_back_terminal();
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // it is held while its handler runs
    std::raise(SIGTSTP);
    // Continued here.
    std::signal(SIGTSTP, stop_and_resume);
    held::take_all_again();
    resumed = 1;
    errno = saved_errno;
}

}  // namespace

namespace held {

void write_raw(int fd, std::string_view text) {
    if (::write(fd, text.data(), text.size()) < 0) {
        // Nothing more can be done for a terminal that is gone.
    }
}

void sleep_a_millisecond() {
    const timespec millisecond{0, 1000000};
    ::nanosleep(&millisecond, nullptr);
}

}  // namespace held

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

}  // namespace platform
