#pragma once
// Writing a whole file so that a failure never leaves a half-written one behind: the upper
// level of writing, over write_fd.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace platform {

// A regular file (or a new one) is replaced atomically: the bytes go to a temporary file
// beside it, which is renamed over it once complete. A link to a regular file replaces the
// file it points to. Anything else that exists (a device, a pipe) is written in place.
// On failure the temporary file is gone and an existing file is left whole.
[[nodiscard]] failure write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Removes the temporary file of a write in progress, if there is one; safe inside a signal
// handler, so that a run ended by a signal leaves no temporary file behind.
void remove_unfinished_file();

}  // namespace platform
