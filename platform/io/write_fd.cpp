/*
 * Both functions write through write_all and differ in which errors they report: write_fd reports
 * each one, write_fd_or_let_go only a lost terminal.
 */
#include "platform/io/write_fd.h"

#include <cerrno>

#include <unistd.h>

#include "platform/io/terminal_info.h"

namespace platform {

namespace {

// 0, or the errno of the write that failed.
int write_all(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t wrote = ::write(fd, bytes, size);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // If 3 of 10 bytes were taken, the next turn starts at the fourth with 7 left.
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return 0;
}

}  // namespace

failure write_fd(int fd, const void* data, std::size_t size) {
    if (const int error = write_all(fd, data, size)) return failure_of_errno(error);
    return std::nullopt;
}

failure write_fd_or_let_go(int fd, std::string_view text) {
    const int error = write_all(fd, text.data(), text.size());
    // A closed pipe's EPIPE gives nothing here, so the unwritten rest is dropped.
    return error != 0 ? lost_terminal(fd, error) : std::nullopt;
}

}  // namespace platform
