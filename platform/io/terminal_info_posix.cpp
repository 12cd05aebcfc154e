/*
 * Asks the terminal driver what a descriptor is, how wide it is and whether it has hung up.
 */
#include "platform/io/terminal_info.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

// A hung-up terminal answers every request of a terminal with EIO.
bool terminal_hung_up(int fd) {
    termios settings{};
    return ::tcgetattr(fd, &settings) != 0 && errno == EIO;
}

// isatty may itself fail once the terminal has hung up, so the second test is needed; EIO from a
// disk file passes neither.
bool terminal_lost(int fd, int error) { return error == EIO && (is_terminal(fd) || terminal_hung_up(fd)); }

failure lost_terminal(int fd, int error) {
    if (!terminal_lost(fd, error)) return std::nullopt;
    return std::string("lost the terminal: ") + std::strerror(error);
}

int terminal_columns(int fd) {
    winsize size{};
    // The call can succeed and still report 0 columns, where no size was ever set.
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void accept_escape_sequences(int /*fd*/) {}

}  // namespace platform
