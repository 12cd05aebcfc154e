#pragma once
#include "platform/backends/backend_entry.h"

namespace platform {

// The screen drawn in the terminal on standard output; it cannot be made where standard output
// is no terminal or the terminal takes no escape sequences. The request's environment names
// the terminal and what it can show; it takes --terminal-graphics and --terminal-size.
inline constexpr backend_description terminal_description = {.name = "terminal",
                                                             .called = "the terminal",
                                                             .needs_terminal = true,
                                                             .cannot_start = "cannot draw in the terminal",
                                                             .tried_unasked = true,
                                                             .taking_over =
                                                                 "no graphical display (%s); drawing in the terminal"};
extern const backend_entry terminal_backend;

}  // namespace platform
