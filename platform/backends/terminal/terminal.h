#pragma once
#include "platform/backends/backend_entry.h"

namespace platform {

// The screen drawn in the terminal on standard output; it cannot be made where standard output
// is no terminal or the terminal takes no escape sequences. The request's environment names
// the terminal and what it can show.
extern const backend_entry terminal_backend;

}  // namespace platform
