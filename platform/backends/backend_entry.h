#pragma once
// How start-up finds and makes a backend: each backend's library gives one entry, with its
// name, whether this build has it, and how to make it. A build without a backend's library
// (no SDL2, no libchafa, not a browser) still has its entry, which says why it is missing.
#include <memory>
#include <string>
#include <optional>

#include "platform/backend.h"
#include "platform/failure.h"

namespace platform {

// What a backend may be asked for.
struct backend_request {
    int scale = 0;          // the window's scale; 0: the largest that fits the desktop
    bool fullscreen = false;
    int save_scale = 0;     // pictures taken at any moment (F12, the page's Save PNG)
    char** environment = nullptr;  // as main receives it
    std::string terminal_graphics;  // the terminal's: "sixel", "kitty", "symbols"; empty: as it answers
    int terminal_columns = 0, terminal_rows = 0;  // the terminal picture's size in cells; 0: fitted
};

struct made_backend {
    std::unique_ptr<backend> made;
    failure why;  // why none was made
};

struct backend_entry {
    const char* name;
    // Why this build has no such backend, or nullptr when it has.
    const char* missing;
    made_backend (*make)(const backend_request& request);
};

}  // namespace platform
