// Outside a browser there is no page to show the screen on.
#include "platform/backends/web/web.h"

namespace platform {

const backend_entry web_backend = {web_description, "this build does not run in a browser", nullptr};

}  // namespace platform
