#pragma once
// Writing all of a buffer to a file descriptor, through short writes and interruptions: the
// lower level of writing a file (write_file in platform/run), and how the backends write to
// the standard streams.
#include <cstddef>
#include <string_view>

#include "platform/failure.h"

namespace platform {

[[nodiscard]] failure write_fd(int fd, const void* data, std::size_t size);

[[nodiscard]] inline failure write_fd(int fd, std::string_view text) { return write_fd(fd, text.data(), text.size()); }

// For output whose reader may have gone (a closed pipe): what cannot be written is let go, and
// the run goes on. A terminal that has gone ends the run (end_for_lost_terminal).
void write_fd_or_let_go(int fd, std::string_view text);

// Ends the program at once for a terminal that has gone (terminal_info.h's terminal_lost): the
// reason on standard error, if that is still there; nothing saved; exit 1. Nothing of the
// terminal is given back: there is nothing left to give it to.
[[noreturn]] void end_for_lost_terminal(int error);

}  // namespace platform
