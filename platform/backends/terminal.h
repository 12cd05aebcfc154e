#pragma once
#include <memory>

#include "platform/backend.h"

namespace platform {

// Standard output must be a terminal.
std::unique_ptr<backend> make_terminal_backend();

}  // namespace platform
