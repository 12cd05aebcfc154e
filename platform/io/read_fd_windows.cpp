#include "platform/io/read_fd.h"

#include <cerrno>
#include <climits>

#include <io.h>

namespace platform {

// The C runtime's descriptors are never non-blocking.
long read_fd(int fd, void* into, std::size_t size) {
    for (;;) {
        const int got = ::_read(fd, into, static_cast<unsigned>(size > INT_MAX ? INT_MAX : size));
        if (got >= 0 || errno != EINTR) return got;
    }
}

}  // namespace platform
