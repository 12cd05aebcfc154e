#pragma once
// Writing all of a buffer to a file descriptor, through short writes and interruptions.
#include <cstddef>
#include <string_view>

namespace platform {

// Returns 0, or the errno of the write that failed.
int write_fully(int fd, const void* data, std::size_t size);

inline int write_fully(int fd, std::string_view text) { return write_fully(fd, text.data(), text.size()); }

}  // namespace platform
