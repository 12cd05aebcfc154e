#pragma once
#include "platform/backends/backend_entry.h"

namespace platform {

// No display: the prompts on standard output, the replies and the key from standard input. It
// cannot fail to be made.
inline constexpr backend_description headless_description = {.name = "headless", .called = "a run without a display"};
extern const backend_entry headless_backend;

}  // namespace platform
