#pragma once
// Writing all of a buffer to a file descriptor, through short writes and interruptions: the
// lower level of writing a file (write_file in platform/run), and how the backends write to
// the standard streams.
#include <cstddef>
#include <string_view>

#include "platform/system/failure.h"

namespace platform {

[[nodiscard]] failure write_fd(int fd, const void* data, std::size_t size);

[[nodiscard]] inline failure write_fd(int fd, std::string_view text) { return write_fd(fd, text.data(), text.size()); }

// For output whose reader may have gone (a closed pipe): what cannot be written is let go, and
// the run goes on. A terminal that has gone is no reader gone: that failure is returned
// ("lost the terminal: ..."), for the backend to report, and the run ends with it.
[[nodiscard]] failure write_fd_or_let_go(int fd, std::string_view text);

}  // namespace platform
