#pragma once
#include "platform/backends/backend_entry.h"

namespace platform {

// The screen in a desktop window; it cannot be made without a graphical display. The request
// gives the scale (0: the largest that fits the desktop) and whether to start in full screen.
extern const backend_entry window_backend;

}  // namespace platform
