#include "give_back_system.h"  // this library's own
#include "platform/system/give_back.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include <pthread.h>

#include <unistd.h>

namespace platform {

namespace {

volatile sig_atomic_t resumed = 0;

// The thread whose wait is cut short when the program has taken its terminal again, whether
// there is one, and the signal that cuts it (one no library uses; its handler does nothing).
pthread_t waiting_thread;
volatile sig_atomic_t has_waiting_thread = 0;
int wake_signal() { return SIGRTMIN; }
void cut_wait_short(int) {}

// The stop itself, once the terminal is given back: SIGTSTP's own action, on this thread, so
// that the shell sees the program stopped as by Ctrl+Z. Returns once the program continues
// (fg), with the signal held on this thread again.
void stop_here() {
    struct sigaction stop {
    }, before{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &before);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);
    std::raise(SIGTSTP);
    // Continued here. Another Ctrl+Z from now on waits until this one is done.
    pthread_sigmask(SIG_BLOCK, &tstp, nullptr);
    sigaction(SIGTSTP, &before, nullptr);
}

// Continued where the shell has the terminal (a `bg`, or a continue another program sent): the
// terminal is the shell's until `fg`, and the program waits for it stopped, as a background job
// that wants its terminal does (SIGTTOU). Not where SIGTTOU is ignored, and not without a
// terminal of its own on the standard streams.
void wait_for_the_terminal() {
    int fd = -1;
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (fd < 0 && ::tcgetpgrp(stream) >= 0) fd = stream;
    struct sigaction ttou {};
    if (fd < 0 || sigaction(SIGTTOU, nullptr, &ttou) != 0 || ttou.sa_handler == SIG_IGN) return;
    for (pid_t owner; (owner = ::tcgetpgrp(fd)) >= 0 && owner != ::getpgrp();) {
        std::raise(SIGTTOU);
        // A group with no shell over it is not stopped: it looks again now and then.
        const timespec a_while{0, 10000000};
        ::nanosleep(&a_while, nullptr);
    }
}

// Ctrl+Z where no thread of the program's own takes the signals: the same, in the handler,
// which the signal is held in while it runs (so that a storm of them never nests it: one that
// comes meanwhile is handled after this one has returned).
void stop_and_resume_in_handler(int) {
    const int saved_errno = errno;
    stop_and_continue();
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

void end_as_interrupted() {
    give_back_all();
    struct sigaction interrupt {};
    interrupt.sa_handler = SIG_DFL;
    sigemptyset(&interrupt.sa_mask);
    sigaction(SIGINT, &interrupt, nullptr);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
    std::raise(SIGINT);
    std::_Exit(128 + SIGINT);  // not reached: SIGINT's own action ends the program
}

void stop_and_continue() {
    // Giving back never stops the program itself (SIGTTOU held meanwhile, where the shell has just
    // put it in the background), or fg would resume it only to finish stopping; taking the
    // terminal again waits for it: continued in the background, the program waits for one fg.
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &before);
    held::give_back_terminal();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    stop_here();
    // The continue that ended this stop is this one's, not another to take the terminal for.
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    const timespec now{0, 0};
    sigtimedwait(&cont, nullptr, &now);
    take_terminal_again();
}

void take_terminal_again() {
    wait_for_the_terminal();
    held::take_all_again();
    resumed = 1;
    // Taken on another thread than the one that waits for a key: that one is told. (A page has
    // no job control, and no thread that takes signals.)
#if !defined(__EMSCRIPTEN__)
    if (has_waiting_thread && !pthread_equal(pthread_self(), waiting_thread))
        pthread_kill(waiting_thread, wake_signal());
#endif
}

void wake_this_thread_on_resume() {
    struct sigaction action {};
    action.sa_handler = cut_wait_short;  // no SA_RESTART: a wait ends with EINTR
    sigemptyset(&action.sa_mask);
    sigaction(wake_signal(), &action, nullptr);
    waiting_thread = pthread_self();
    has_waiting_thread = 1;
}

void handle_stop_and_continue() {
    struct sigaction action {};
    action.sa_handler = stop_and_resume_in_handler;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTSTP);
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
