#pragma once
#include "platform/backends/backend_entry.h"

namespace platform {

// The screen on the page that loads the program (web/index.html); built into emscripten
// builds only, where it cannot fail to be made: the page holds its canvas. It takes
// --save-scale for Save PNG and F12.
inline constexpr backend_description web_description = {
    .name = "web", .called = "the page", .tried_unasked = true, .missing_goes_unsaid = true};
extern const backend_entry web_backend;

}  // namespace platform
