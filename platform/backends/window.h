#pragma once
#include <memory>
#include <string>

#include "platform/backend.h"

namespace platform {

struct window_settings {
    int scale = 0;  // 0: the largest that fits the desktop
    bool fullscreen = false;
};

// Opens the window; on failure returns nothing and says why in `error`.
std::unique_ptr<backend> make_window_backend(const window_settings& settings, std::string& error);

}  // namespace platform
