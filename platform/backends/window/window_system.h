#pragma once
// What the window needs of the system it runs on, in siblings of their own: on POSIX systems
// X11 where SDL shows the window there (the connection's error handlers, the window's own id,
// what an X event means for the run) and the choice of X11 or Wayland; on Windows its own
// desktop, and no X parts.
#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/system/failure.h"

namespace platform {

// Starts SDL's video on this system's desktop (SDL_VIDEODRIVER aside): on POSIX systems X11,
// or else Wayland; why it could not be.
failure open_the_desktop();

// Ends the run as Ctrl+C in a terminal would (the window's Ctrl+C), whatever SIGINT's disposition.
void interrupt_the_program();

// Before SDL starts: protocol errors pass (a full-screen switch can race the server), and a
// broken connection ends the run at once, after `forget` has told the window to touch nothing
// of it.
void prepare_x11(void (*forget)());

// The window's X id, or 0 where it is not an X window.
unsigned long x11_window_of(SDL_Window* window);

enum class x11_event_meaning {
    none,
    linefeed,   // the Linefeed key, which has no SDL key code (what xdotool types for a line end)
    destroyed,  // the window destroyed under the program (xdotool windowclose)
};
x11_event_meaning x11_event(const SDL_SysWMmsg& message, unsigned long window);

}  // namespace platform
