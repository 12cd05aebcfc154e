// A build without libchafa has no terminal drawing.
#include "platform/backends/terminal/terminal.h"

namespace platform {

const backend_entry terminal_backend = {terminal_description,
                                        "this build has no terminal drawing (libchafa was missing)", nullptr};

}  // namespace platform
