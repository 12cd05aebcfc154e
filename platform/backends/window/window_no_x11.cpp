// Where SDL has no X11 driver (Windows), the window has no X parts.
#include "platform/backends/window/window_x11.h"

namespace platform {

void prepare_x11(void (*)()) {}

unsigned long x11_window_of(SDL_Window*) { return 0; }

x11_event_meaning x11_event(const SDL_SysWMmsg&, unsigned long) { return x11_event_meaning::none; }

}  // namespace platform
