#pragma once
#include "platform/backend.h"
#include "platform/failure.h"

namespace platform {

struct window_settings {
    int scale = 0;  // 0: the largest that fits the desktop
    bool fullscreen = false;
};

// Opens the window and makes it the backend of this run; fails without a graphical display.
[[nodiscard]] failure use_window_backend(const window_settings& settings);

}  // namespace platform
