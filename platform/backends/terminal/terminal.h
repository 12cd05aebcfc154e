#pragma once
#include "platform/backend.h"
#include "platform/failure.h"

namespace platform {

// Makes the terminal the backend of this run; fails when standard output is not a terminal.
// `environment` (as main receives it) names the terminal and what it can show.
[[nodiscard]] failure use_terminal_backend(char** environment);

}  // namespace platform
