#pragma once
// Which backend shows a run: the table of the backends this program knows, walked as the
// options and the machine allow.
#include <memory>
#include <optional>

#include "platform/backend.h"
#include "startup/options.h"

namespace startup {

struct chosen_backend {
    std::unique_ptr<platform::backend> made;
    int exit_status = 0;  // when none could be made: 1, or 2 for --terminal without a terminal
};

// --headless, --terminal, or else the first of the page, a window and the terminal that this
// build has and that can be made here; what could not be made is said on standard error.
chosen_backend choose_backend(const options& chosen, char** environment);

}  // namespace startup
