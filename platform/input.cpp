/*
 * Reads single bytes from a descriptor, either out of a block that next() refills once it is used
 * up, or straight from the terminal for one key. read_raw_key does not look into that block, so
 * bytes read ahead there are missed by it.
 */
#include "platform/input.h"

#include <cerrno>

#include <termios.h>
#include <unistd.h>

#include "platform/terminal_mode.h"

namespace platform {

int fd_input::next() {
    if (position_ == length_) {
        if (ended_) return -1;
        ssize_t got;
        do got = ::read(fd_, buffer_, sizeof buffer_);
        while (got < 0 && errno == EINTR);
        // A failed read ends the input just as its end does, and ended_ keeps later calls from
        // reading again.
        if (got <= 0) {
            ended_ = true;
            return -1;
        }
        position_ = 0;
        length_ = static_cast<std::size_t>(got);
    }
    return buffer_[position_++];
}

bool fd_input::is_terminal() const { return ::isatty(fd_) == 1; }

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
