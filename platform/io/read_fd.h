#pragma once
// Reading a file descriptor as a blocking read does, whatever its flags: through interruptions,
// and waiting for input where the descriptor was left non-blocking (as a crashed program can
// leave a terminal or a pipe), so that "nothing yet" is never taken for the end of the input.
#include <cstddef>

namespace platform {

// Up to `size` bytes into `into`: how many, 0 at the end of the input, -1 on an error (errno
// says which). A terminal that has gone (hung up) is an error, EIO, not the end of the input.
long read_fd(int fd, void* into, std::size_t size);

}  // namespace platform
