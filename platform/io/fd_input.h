#pragma once
// Bytes from a file descriptor (standard input), read in blocks.
#include <cstddef>
#include <string>

namespace platform {

class fd_input {
public:
    explicit fd_input(int fd) : fd_(fd) {}

    // The next byte, or -1 once the input has ended or failed.
    int next();
    // What a backend reports once the input could not be read ("cannot read the replies: "
    // and why, or "lost the terminal: " and why), or "" while it has not failed: at its end, too.
    std::string failure() const;
    // The next byte already read ahead, or -1: never waits for more.
    int next_buffered() { return position_ < length_ ? buffer_[position_++] : -1; }
    bool is_terminal() const;
    int fd() const { return fd_; }

private:
    int fd_;
    unsigned char buffer_[4096];
    std::size_t position_ = 0, length_ = 0;
    bool ended_ = false;
    int error_ = 0;
};

}  // namespace platform
