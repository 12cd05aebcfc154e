#include "platform/backends/window/window_system.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <csignal>
#include <string>

#include <unistd.h>

#include "platform/output/write_file.h"
#include "platform/system/give_back.h"
#include "platform/system/quoted.h"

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
    end_at_once(std::string("lost the display: the connection to X display ") +
                (display ? DisplayString(display) : "?") + " broke");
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
    if (event.type == KeyPress && XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0) == XK_Linefeed)
        return x11_event_meaning::linefeed;
    if (event.type == DestroyNotify && event.xdestroywindow.window == window) return x11_event_meaning::destroyed;
    return x11_event_meaning::none;
}

failure open_the_desktop() {
    const struct {
        const char* driver;
        const char* variable;
        const char* kind;
    } desktops[] = {{"x11", "DISPLAY", "X"}, {"wayland", "WAYLAND_DISPLAY", "Wayland"}};
    std::string why;
    bool any_set = false;
    for (const auto& desktop : desktops) {
        const char* value = SDL_getenv(desktop.variable);
        if (!value || !*value) continue;
        any_set = true;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, desktop.driver);
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return std::nullopt;
        if (!why.empty()) why += "; ";
        why += std::string("the ") + desktop.kind + " display " + platform::quoted(value) + " (" + desktop.variable +
               ") did not answer: no display server runs there, or this user may not use it";
        SDL_Quit();
    }
    if (!any_set)
        return std::string("neither DISPLAY nor WAYLAND_DISPLAY is set, so there is no desktop to open it on");
    return why;
}

// A key the user pressed, not a signal sent: it ends the run whatever SIGINT's disposition
// (a program started in the background has it ignored). No save is under way on this thread,
// and none begins after this.
void interrupt_the_program() {
    finish_saves_before_ending();
    end_as_interrupted();
}

}  // namespace platform
