#pragma once
// Which backend shows a run: the table of the backends this program knows, walked as the
// options and the machine allow.
#include <memory>
#include <string>

#include "platform/port/backend.h"
#include "startup/options.h"

namespace startup {

struct chosen_backend {
    std::unique_ptr<platform::backend> made;
    int exit_status = 0;  // when none could be made: 1, or 2 for an option this build or this place cannot take
};

// The backend an option asked for; otherwise the first of the table that a run may start unasked,
// as far as this build has them and they can be made here. What could not be made is said on
// standard error.
chosen_backend choose_backend(const options& chosen, char** environment);

// How messages name the backend of that name ("the window").
std::string backend_called(const std::string& name);

// Whether the table has a backend of that name (in this build or not).
bool knows_backend(const std::string& name);

}  // namespace startup
