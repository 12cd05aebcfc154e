#pragma once
// Bytes from a file descriptor (standard input), read in blocks.
#include <cstddef>
#include <string>

namespace platform {

// What a backend reports when its input cannot be read: "cannot read the replies: " and why.
std::string input_failure(int error);

class fd_input {
public:
    explicit fd_input(int fd) : fd_(fd) {}

    // The next byte, or -1 once the input has ended or failed.
    int next();
    // Why the input failed (errno of the read), or 0 while it has not: at its end, too.
    int error() const { return error_; }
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
