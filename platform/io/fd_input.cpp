/*
 * Hands out a descriptor's bytes from a block that is refilled through read_fd, and keeps why
 * reading failed so that failure() can put it in words afterwards.
 */
#include "platform/io/fd_input.h"

#include <cerrno>
#include <cstring>

#include "platform/io/read_fd.h"
#include "platform/io/terminal_info.h"

namespace platform {

int fd_input::next() {
    if (position_ == length_) {
        if (ended_) return -1;
        const long got = read_fd(fd_, buffer_, sizeof buffer_);
        if (got <= 0) {
            // Only -1 sets errno, so a plain end leaves error_ at 0 and failure() returns an empty
            // string.
            if (got < 0) error_ = errno;
            ended_ = true;
            return -1;
        }
        position_ = 0;
        length_ = static_cast<std::size_t>(got);
    }
    return buffer_[position_++];
}

std::string fd_input::failure() const {
    if (!error_) return {};
    if (const auto lost = lost_terminal(fd_, error_)) return *lost;
    return std::string("cannot read the replies: ") + std::strerror(error_);
}

bool fd_input::is_terminal() const { return platform::is_terminal(fd_); }

}  // namespace platform
