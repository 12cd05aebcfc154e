#pragma once
// How the platform layer says that something could not be done. A function that can fail
// returns a `failure`, [[nodiscard]]: empty when it worked, else the reason in words, fit to
// follow "cannot save 'tree.png': ".
#include <optional>
#include <string>

namespace platform {

using failure = std::optional<std::string>;

// The reason for the errno value `error`, or nothing for 0.
failure failure_of_errno(int error);

// What is said where memory ran out (a picture, a recording, a buffer that could not be had).
inline const std::string out_of_memory = "out of memory";

}  // namespace platform
