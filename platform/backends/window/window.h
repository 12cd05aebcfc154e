#pragma once
#include "platform/backends/backend_entry.h"

namespace platform {

// The screen in a desktop window; it cannot be made without a graphical display. It takes
// --scale (without it, the largest that fits the desktop), --fullscreen, and --save-scale for F12.
inline constexpr backend_description window_description = {
    .name = "window",
    .called = "the window",
    .cannot_start = "cannot open a window",
    .advice = "start it from a desktop session, or in a terminal (--terminal), or with --headless",
    .tried_unasked = true};
extern const backend_entry window_backend;

}  // namespace platform
