#pragma once
// What the window needs of X11 where SDL shows it there, in a file of its own so that a build
// without Xlib (Windows) has a window all the same: the connection's error handlers, the
// window's own id, and what an X event means for the run.
#include <SDL.h>
#include <SDL_syswm.h>

namespace platform {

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
