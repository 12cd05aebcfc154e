#include "platform/backends/tty/raw_key.h"

#include <cerrno>

#include <unistd.h>

#include "platform/backends/tty/terminal_mode.h"

namespace platform {

int read_raw_key(int fd) {
    terminal_mode_guard raw(fd, terminal_mode::single_key);
    if (!raw.active()) return -1;
    unsigned char key;
    ssize_t got;
    do got = ::read(fd, &key, 1);
    while (got < 0 && errno == EINTR);
    return got == 1 ? key : -1;
}

}  // namespace platform
