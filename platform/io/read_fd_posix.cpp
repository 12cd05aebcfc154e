#include "platform/io/read_fd.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

#include "platform/io/terminal_info.h"

namespace platform {

long read_fd(int fd, void* into, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, into, size);
        if (got > 0) return static_cast<long>(got);
        // A terminal that has gone is not the end of the input: the run ends with it.
        if (got == 0) {
            if (!terminal_hung_up(fd)) return 0;
            errno = EIO;
            return -1;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, -1) < 0 && errno != EINTR) return -1;
    }
}

}  // namespace platform
