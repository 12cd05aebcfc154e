#include "platform/io/write_fd.h"

#include <cerrno>

#include <unistd.h>

namespace platform {

failure write_fd(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t wrote = ::write(fd, bytes, size);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return failure_of_errno(errno);
        }
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return std::nullopt;
}

}  // namespace platform
