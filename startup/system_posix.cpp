#include "startup/system.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "platform/backends/tty/terminal_mode.h"
#include "platform/output/write_file.h"

namespace startup {

namespace {

// Must not return: the program ends by the signal itself, as it would have without a handler.
void end_on_signal(int signal_number) {
    platform::restore_terminal_now();
    platform::remove_unfinished_file();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

void install_signal_handlers() {
    // A signal that the program was started with ignored (as a shell does for a background
    // job) stays ignored.
    // SIGABRT too: an error that ends the program that way still gives the terminal back.
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT})
        if (std::signal(signal_number, end_on_signal) == SIG_IGN) std::signal(signal_number, SIG_IGN);
    platform::handle_stop_and_continue();
}

std::vector<std::string> program_arguments(int argc, char* argv[]) { return {argv + 1, argv + argc}; }

// The bytes as they are: a name need not be UTF-8 here.
std::filesystem::path path_of_argument(const std::string& argument) { return argument; }

standard_streams prepare_standard_streams() {
    std::signal(SIGPIPE, SIG_IGN);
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
