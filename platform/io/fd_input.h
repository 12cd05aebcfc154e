#pragma once
// Bytes from a file descriptor (standard input), read in blocks.
#include <cstddef>

namespace platform {

class fd_input {
public:
    explicit fd_input(int fd) : fd_(fd) {}

    // The next byte, or -1 once the input has ended or failed.
    int next();
    // Drops what has been read ahead but not taken.
    void discard_buffered() { position_ = length_ = 0; }
    bool is_terminal() const;
    int fd() const { return fd_; }

private:
    int fd_;
    unsigned char buffer_[4096];
    std::size_t position_ = 0, length_ = 0;
    bool ended_ = false;
};

}  // namespace platform
