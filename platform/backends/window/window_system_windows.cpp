// Windows: its own desktop is always there, and SDL has no X11 driver, so no X parts.
#include "platform/backends/window/window_system.h"

#include <csignal>
#include <string>

namespace platform {

failure open_the_desktop() {
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return std::nullopt;
    return std::string(SDL_GetError());
}

void interrupt_the_program() { std::raise(SIGINT); }

void prepare_x11(void (*)()) {}

unsigned long x11_window_of(SDL_Window*) { return 0; }

x11_event_meaning x11_event(const SDL_SysWMmsg&, unsigned long) { return x11_event_meaning::none; }

}  // namespace platform
