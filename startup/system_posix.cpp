#include "startup/system.h"

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "platform/output/write_file.h"
#include "platform/system/cut_short.h"
#include "platform/system/give_back.h"

namespace startup {

namespace {

// Must not return: the program ends by the signal itself, as it would have without a handler.
void end_on_signal(int signal_number) {
    platform::give_back_all();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

#if !defined(__EMSCRIPTEN__)
// The thread that takes the termination signals, which every other thread holds: it ends the
// program once no file is being replaced, whichever thread the signal was sent to (a
// library's own threads hold them too, since they start after this).
void take_termination_signals(sigset_t watched) {
    int signal_number = 0;
    // Ctrl+Z too, and the continues: the stop is taken here, one at a time, however many come.
    while (sigwait(&watched, &signal_number) != 0 || signal_number == SIGTSTP || signal_number == SIGCONT) {
        if (signal_number == SIGTSTP) platform::stop_and_continue();
        if (signal_number == SIGCONT) platform::take_terminal_again();
        signal_number = 0;
    }
    // A video being made keeps the frames it has, in a file that plays, before the end.
    platform::cut_short_before_ending();
    platform::finish_saves_before_ending();
    sigset_t taken;
    sigemptyset(&taken);
    sigaddset(&taken, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
    end_on_signal(signal_number);
}
#endif

}  // namespace

void install_signal_handlers() {
    // A signal that the program was started with ignored (as a shell does for a background
    // job) stays ignored.
    sigset_t watched;
    sigemptyset(&watched);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        if (std::signal(signal_number, end_on_signal) == SIG_IGN)
            std::signal(signal_number, SIG_IGN);
        else
            sigaddset(&watched, signal_number);
    }
    // SIGABRT too, on the thread that aborts: an error that ends the program that way still
    // gives the terminal back.
    if (std::signal(SIGABRT, end_on_signal) == SIG_IGN) std::signal(SIGABRT, SIG_IGN);
#if !defined(__EMSCRIPTEN__)
    // Before any other thread starts, so that all of them inherit the mask. Where no thread can
    // be started, the handlers take the signals on whichever thread they come to. A program
    // started with Ctrl+Z ignored (as some job controls do) keeps it ignored.
    struct sigaction stop {};
    const bool stops = sigaction(SIGTSTP, nullptr, &stop) == 0 && stop.sa_handler != SIG_IGN;
    if (stops) {
        sigaddset(&watched, SIGTSTP);
        sigaddset(&watched, SIGCONT);
    }
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);
    try {
        if (stops) platform::wake_this_thread_on_resume();
        std::thread(take_termination_signals, watched).detach();
        return;
    } catch (const std::system_error&) {
        pthread_sigmask(SIG_UNBLOCK, &watched, nullptr);
    }
#endif
    platform::handle_stop_and_continue();
}

std::vector<std::string> program_arguments(int argc, char* argv[]) { return {argv + 1, argv + argc}; }

bool asks_for_help_the_system_way(const std::string&) { return false; }

// The bytes as they are: a name need not be UTF-8 here.
std::filesystem::path path_of_argument(const std::string& argument) { return argument; }

standard_streams prepare_standard_streams() {
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f) makes a write that goes past it fail with EFBIG, which is
    // said as any full disk is ("File too large"), instead of ending the program unheard.
    std::signal(SIGXFSZ, SIG_IGN);
    standard_streams found;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) found.output_was_closed = true;
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    return found;
}

}  // namespace startup
