#include "platform/io/terminal_info.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

int terminal_columns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void accept_escape_sequences(int /*fd*/) {}

}  // namespace platform
