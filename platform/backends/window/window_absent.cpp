// A build without SDL2 or Xlib has no window.
#include "platform/backends/window/window.h"

namespace platform {

const backend_entry window_backend = {window_description, "this build has no window (SDL2 was missing)", nullptr};

}  // namespace platform
