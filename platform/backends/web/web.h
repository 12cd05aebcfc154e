#pragma once
#include "platform/backends/backend_entry.h"

namespace platform {

// The screen on the page that loads the program (web/index.html); built into emscripten
// builds only, where it cannot fail to be made: the page holds its canvas.
extern const backend_entry web_backend;

}  // namespace platform
