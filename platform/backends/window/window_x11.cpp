#include "platform/backends/window/window_x11.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <string>

#include "platform/give_back.h"

namespace platform {

namespace {

void (*forget_display)() = nullptr;

// Xlib's own handler ends the program on any protocol error. Without a window manager, a
// full-screen switch can race the server and draw a BadWindow for a window being remapped,
// which must not end a run; SDL passes the errors it sees on to the handler set before it.
int let_x_error_pass(Display*, XErrorEvent*) { return 0; }

// Xlib's handler for a connection that has broken (the window killed, as xkill and a window
// manager's force-quit do, or the server gone). Xlib would end the program with exit(), whose
// handlers touch the dead connection and spin. The handler must not return, so the run ends
// here, at once, with a failure, touching nothing of the display and saving nothing.
[[noreturn]] int lose_x_display(Display* display) {
    if (forget_display) forget_display();
    end_at_once(std::string("lost the display: the connection to X display ") + (display ? DisplayString(display) : "?") + " broke");
}

}  // namespace

void prepare_x11(void (*forget)()) {
    forget_display = forget;
    XSetErrorHandler(let_x_error_pass);
    XSetIOErrorHandler(lose_x_display);
}

unsigned long x11_window_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) return info.info.x11.window;
    return 0;
}

x11_event_meaning x11_event(const SDL_SysWMmsg& message, unsigned long window) {
    if (message.subsystem != SDL_SYSWM_X11) return x11_event_meaning::none;
    const XEvent& event = message.msg.x11.event;
    if (event.type == KeyPress && XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0) == XK_Linefeed) return x11_event_meaning::linefeed;
    if (event.type == DestroyNotify && event.xdestroywindow.window == window) return x11_event_meaning::destroyed;
    return x11_event_meaning::none;
}

}  // namespace platform
