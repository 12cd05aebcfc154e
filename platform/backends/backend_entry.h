#pragma once
// How start-up finds and makes a backend: each backend's library gives one entry, with what
// start-up asks of it (backend_description) and how to make it. A build without a backend's
// library (no SDL2, no libchafa, not a browser) still has its entry, which says why it is
// missing. Start-up walks the entries (startup/backends.cpp); a new backend is one entry and
// its folder.
#include <memory>
#include <optional>
#include <string>

#include "platform/port/backend.h"
#include "platform/port/option_values.h"
#include "platform/system/failure.h"

namespace platform {

// What a backend is made with: the options the run was given (each backend reads its own, as
// the table of options names them: startup/option_table.cpp) and the environment.
struct backend_request {
    const option_values& options;
    char** environment = nullptr;  // as main receives it
};

struct made_backend {
    std::unique_ptr<backend> made;
    failure why;  // why none was made
};

// What start-up asks of a backend, the same whether this build has it or not.
struct backend_description {
    const char* name;                    // as the table of options names it
    const char* called;                  // in messages: "option '--scale' is for the window"
    bool needs_terminal = false;         // standard output must be a terminal
    const char* cannot_start = nullptr;  // said with the reason when it cannot be made: "cannot open a window"
    const char* advice = nullptr;        // said after that, where no backend could show the run
    // Whether a run that names no backend tries it (in the order of start-up's table, the next
    // where one cannot start).
    bool tried_unasked = false;
    // Said when this one shows a run that the one before could not; "%s" is why it could not.
    const char* taking_over = nullptr;
    // Its absence goes unsaid in a run that names no backend (a page outside a browser).
    bool missing_goes_unsaid = false;
};

struct backend_entry {
    backend_description about;
    // Why this build has no such backend, or nullptr when it has.
    const char* missing;
    made_backend (*make)(const backend_request& request);
};

}  // namespace platform
