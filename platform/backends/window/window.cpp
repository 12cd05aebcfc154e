// Window: the screen in a desktop window.
//
// Shows on:   a desktop, X11 or Wayland, through SDL2. The screen is shown at 4:3 as a 4:3
//             monitor showed the 350-line mode, with crisp nearest-neighbour pixels and black
//             bars when the window's shape differs. The dialogue happens on the screen itself,
//             in the 8 x 14 font (the session draws it), and the window's keys go to the
//             session's keyboard buffer. Closing the window asks for the run to end; F12
//             saves a picture of the screen; V (the session's) a video of the flight through
//             the views stopped at; F1 or ? shows the help over the picture;
//             Ctrl+Shift+C copies the command that draws what is shown to the clipboard; the
//             title says what the run is at.
// Depends on: SDL2, and where SDL has its X11 driver, Xlib (window_system_posix.cpp) even on
//             Wayland: the X error handler is set before SDL starts and the Linefeed key is
//             read from X events; on Wayland neither is used, but the program links Xlib all
//             the same.
// Cannot:     run without a graphical display (start-up then falls back to the terminal).
#include "platform/backends/window/window.h"

// The program's own main starts SDL: no SDL_main in between.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/backends/window/window_gl.h"
#include "platform/backends/window/window_layout.h"
#include "platform/backends/window/window_system.h"
#include "platform/look/look.h"
#include "platform/output/recipe.h"
#include "platform/picture/frame.h"
#include "platform/port/view_keys.h"
#include "platform/screen/pixels.h"
#include "platform/screen/screen.h"
#include "platform/system/quoted.h"

namespace platform {

namespace {

// The help over the picture (F1 or ?): the window's keys and the mouse, as handle_key and
// handle_mouse take them.
constexpr std::string_view help_text[] = {
    "Keys and the mouse",
    "",
    "+ or =, wheel up     closer (the wheel: about the pointer)",
    "-, wheel down        farther",
    "arrows, left drag    look aside",
    "Backspace            the view before",
    "mouse back, forward  the views before and after",
    "A                    the tree itself, or the run's points",
    "Esc, right click,    the whole screen again",
    "  double click",
    "F9                   the screen sharp or as the monitor showed it",
    "F11, Alt+Enter       full screen",
    "F12                  a picture of what is shown",
    "V, once drawn        a video zooming through the views stopped at",
    "Ctrl+Shift+C         copy the command that draws it again",
    "Ctrl+C               end the run",
    "F1 or ?              this help; again, or any key, takes it away",
    "",
    "In a view other keys do nothing; on the screen a key ends the run",
    "(or with --again, starts the next).",
};

// The largest whole scale whose window fits on the desktop with room to spare.
int fitting_scale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w * 9 / 10 / shown_width(1), usable.h * 9 / 10 / shown_height(1)));
}

bool is_modifier_alone(SDL_Keycode key) {
    switch (key) {
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LALT:
        case SDLK_RALT:
        case SDLK_LGUI:
        case SDLK_RGUI:
        case SDLK_MODE:
        case SDLK_CAPSLOCK:
        case SDLK_NUMLOCKCLEAR:
        case SDLK_SCROLLLOCK:
        case SDLK_APPLICATION:
        case SDLK_UNKNOWN: return true;
        default: return false;
    }
}

bool toggles_fullscreen(const SDL_KeyboardEvent& key) {
    return key.keysym.sym == SDLK_F11 ||
           ((key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT));
}

// The code getch gives for a key: its character, or 0 for a key without one.
int key_code(const SDL_Keysym& key) {
    if (key.sym == SDLK_KP_ENTER) return '\r';
    return key.sym > 0 && key.sym < 128 ? key.sym : 0;
}

// UTF-8 text as Latin-1 characters; characters beyond Latin-1 are left out.
std::string to_latin1(const char* text) {
    std::string out;
    for (const auto* s = reinterpret_cast<const unsigned char*>(text); *s;) {
        if (*s < 0x80) {
            out.push_back(static_cast<char>(*s++));
        } else if ((*s & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) {
            const unsigned code = (s[0] & 0x1Fu) << 6 | (s[1] & 0x3Fu);
            if (code < 256) out.push_back(static_cast<char>(code));
            s += 2;
        } else {
            ++s;
            while ((*s & 0xC0) == 0x80) ++s;
        }
    }
    return out;
}

// Connects to the desktop (window_system.h), unless SDL_VIDEODRIVER names a driver. SDL's
// other drivers (the console's framebuffer, off-screen ones) show nothing on a desktop.
failure open_desktop_video() {
    SDL_SetMainReady();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked && *asked) {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::string(SDL_GetError());
        // A driver that shows nothing would leave the run waiting for keys that cannot come.
        const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        if (driver == "dummy" || driver == "offscreen" || driver == "evdev") {
            SDL_Quit();
            return "the video driver " + platform::quoted(driver) + " (SDL_VIDEODRIVER) shows nothing";
        }
        return std::nullopt;
    }
    return open_the_desktop();
}

// The key event for a key press, or nothing: for a key that is no key alone (a modifier), and
// for one whose character comes as text (SDL_TEXTINPUT) instead.
std::optional<key_event> key_event_of(const SDL_Keysym& key) {
    switch (key.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return key_event{key_kind::enter, '\r'};
        case SDLK_BACKSPACE: return key_event{key_kind::backspace, 8};
        case SDLK_ESCAPE: return key_event{key_kind::escape, 27};
        case SDLK_LEFT: return key_event{key_kind::other, key_code(key), arrow_key::left};
        case SDLK_RIGHT: return key_event{key_kind::other, key_code(key), arrow_key::right};
        case SDLK_UP: return key_event{key_kind::other, key_code(key), arrow_key::up};
        case SDLK_DOWN: return key_event{key_kind::other, key_code(key), arrow_key::down};
        case SDLK_F1: return key_event{key_kind::other, 0, arrow_key::none, 1};
        default: break;
    }
    if (is_modifier_alone(key.sym)) return std::nullopt;
    const bool shortcut = key.mod & (KMOD_CTRL | KMOD_LALT | KMOD_GUI);
    const bool keypad_text = (key.sym >= SDLK_KP_DIVIDE && key.sym <= SDLK_KP_PLUS) ||
                             (key.sym >= SDLK_KP_1 && key.sym <= SDLK_KP_PERIOD && (key.mod & KMOD_NUM));
    const bool character = !(key.sym & SDLK_SCANCODE_MASK) && key.sym >= ' ' && key.sym != SDLK_DELETE;
    if (!shortcut && (character || keypad_text)) return std::nullopt;
    return key_event{key_kind::other, key_code(key)};
}

class window;
window* live_window = nullptr;  // for the handler of a broken connection

class window final : public backend {
public:
    window(SDL_Window* shown_in, bool fullscreen, screen_look look, std::unique_ptr<window_gl> gl)
        : window_(shown_in), fullscreen_(fullscreen), look_(look), gl_(std::move(gl)) {
        live_window = this;
        x_window_ = x11_window_of(window_);
    }
    ~window() override {
        close();
        live_window = nullptr;
    }

    // The connection to the display has broken: nothing of it may be touched, not even to
    // close it.
    void forget_display() { window_ = nullptr; }

    void stage_changed(stage now) override {
        if (now == stage::ended) close();
    }

    void show_title(std::string_view title) override {
        if (window_) SDL_SetWindowTitle(window_, std::string(title).c_str());
    }

    void present(const screen_frame& frame) override {
        const bool was_view = view_ != nullptr;
        view_.reset();
        last_shown_ = frame.shown;
        show(was_view ? row_band::whole() : frame.changed);
    }

    // The view's frame at its own pixels, made once here; shown at the window's (another size
    // only for a moment, as the window is resized, until it is drawn again at this one).
    void present_view(std::shared_ptr<const view_marks> marks, short colour, const shading& tone) override {
        view_ = std::move(marks);
        view_colour_ = colour;
        view_tone_ = tone;
        make_view_frame();
        show(row_band::whole());
    }

    void show_help(bool shown) override {
        help_shown_ = shown;
        if (view_) make_view_frame();
        show(row_band::whole());
    }

    // Ctrl+Shift+C: the command that draws what is shown again, on the clipboard.
    void share(const picture_recipe& recipe) override {
        const std::string command = command_of(recipe) + " --save fractal-tree.png";
        report_note(SDL_SetClipboardText(command.c_str()) == 0
                        ? "command copied"
                        : "cannot copy the command: " + std::string(SDL_GetError()));
    }

    std::optional<std::pair<int, int>> view_size() const override {
        const picture_place area = view_area();
        if (area.width <= 0 || area.height <= 0) return std::nullopt;
        return std::pair{area.width, area.height};
    }

    void wait_for_events(std::chrono::milliseconds longest) override {
        SDL_Event event;
        const bool came = longest.count() > 0 ? SDL_WaitEventTimeout(&event, static_cast<int>(longest.count()))
                                              : SDL_PollEvent(&event);
        if (!came) return;
        handle(event);
        while (SDL_PollEvent(&event)) handle(event);
    }

private:
    void make_view_frame() {
        view_picture_ = pictured_view(*view_, view_tone_);
        picture_settings own;
        own.width = view_picture_.width;
        own.height = view_picture_.height;
        own.tone = view_tone_;
        if (help_shown_) own.help = help_text;
        view_frame_ = make_frame(view_source{view_, view_colour_}, own);
    }

    void close() {
        if (!window_) return;
        SDL_FreeSurface(picture_);
        picture_ = nullptr;
        gl_.reset();
        // A window destroyed under the program has nothing left to take down: SDL would hide it
        // first, and wait for an unmapping that never comes where a window manager had it. The
        // program ends next, which closes the connection.
        if (window_gone_) {
            window_ = nullptr;
            return;
        }
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_Quit();
    }

    void handle(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT: request_close(); break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    request_close();
                } else {
                    show(row_band::whole());
                    // A view is drawn again at the window's new size.
                    const picture_place area = view_area();
                    if (view_ && area.width > 0 &&
                        (area.width != view_picture_.width || area.height != view_picture_.height))
                        report_gesture({view_gesture::kind::resize, 0, 0, 1, area.width, area.height});
                }
                break;
            case SDL_MOUSEWHEEL:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION: handle_mouse(event); break;
            case SDL_KEYDOWN: handle_key(event.key); break;
            case SDL_SYSWMEVENT:
                // The Linefeed key would be lost: it is Enter here. A window destroyed under the
                // program is as if closed.
                switch (x11_event(*event.syswm.msg, x_window_)) {
                    case x11_event_meaning::linefeed: report_key({key_kind::enter, '\n'}); break;
                    case x11_event_meaning::destroyed:
                        window_gone_ = true;
                        request_close();
                        break;
                    case x11_event_meaning::none: break;
                }
                break;
            case SDL_TEXTINPUT:
                for (const char c : to_latin1(event.text.text))
                    take_key({key_kind::text, static_cast<unsigned char>(c)});
                break;
            default: break;
        }
    }

    // A key, or where a view is shown and it is a key that looks, the gesture it asks for.
    void take_key(const key_event& key) {
        const picture_place area = view_area();
        if (const auto looking = view_ ? view_key(key, area.width, area.height) : std::nullopt)
            report_gesture(*looking);
        else
            report_key(key);
    }

    // The mouse looks closer: the wheel zooms about the pointer, a notch a zoom step (and a
    // trackpad's part of a notch that part of a step: SDL gives the precise amount); a left drag
    // pans; a double click or the right button goes back to the screen; the back and forward
    // buttons walk the history. It never gives a key. Places are of the whole window, which a
    // view fills, and where the screen shows in the middle, the plane around it too.
    void handle_mouse(const SDL_Event& event) {
        const picture_place place = view_area();
        if (place.width <= 0 || place.height <= 0) return;
        const auto share = [&](int x, int y, view_gesture& gesture) {
            gesture.x = static_cast<double>(x - place.left) / place.width;
            gesture.y = static_cast<double>(y - place.top) / place.height;
            gesture.width = place.width;
            gesture.height = place.height;
            return gesture.x >= 0 && gesture.x < 1 && gesture.y >= 0 && gesture.y < 1;
        };
        view_gesture gesture;
        switch (event.type) {
            case SDL_MOUSEWHEEL: {
                // Where the pointer was when the wheel turned, not where it is once the event is
                // taken: a zoom stays about the point it was asked at, however late it is taken.
                const int x = event.wheel.mouseX, y = event.wheel.mouseY;
                const double notches =
                    event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.preciseY : event.wheel.preciseY;
                if (!share(x, y, gesture)) break;
                if (const auto zoom = wheel_zoom(notches, gesture.x, gesture.y, gesture.width, gesture.height))
                    report_gesture(*zoom);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_X1 || event.button.button == SDL_BUTTON_X2) {
                    gesture.what =
                        event.button.button == SDL_BUTTON_X1 ? view_gesture::kind::back : view_gesture::kind::forward;
                    if (share(event.button.x, event.button.y, gesture)) report_gesture(gesture);
                } else if (event.button.button == SDL_BUTTON_RIGHT ||
                           (event.button.button == SDL_BUTTON_LEFT && event.button.clicks >= 2)) {
                    dragging_ = false;
                    gesture.what = view_gesture::kind::whole;
                    if (share(event.button.x, event.button.y, gesture)) report_gesture(gesture);
                } else if (event.button.button == SDL_BUTTON_LEFT) {
                    dragging_ = share(event.button.x, event.button.y, gesture);
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT) dragging_ = false;
                break;
            case SDL_MOUSEMOTION:
                // Each move is reported; the report queue adds a drag's moves up into one pan.
                if (dragging_ && (event.motion.state & SDL_BUTTON_LMASK))
                    report_gesture({view_gesture::kind::pan, static_cast<double>(event.motion.xrel) / place.width,
                                    static_cast<double>(event.motion.yrel) / place.height, 1, place.width,
                                    place.height});
                break;
            default: break;
        }
    }

    // The whole window: a view's area.
    picture_place view_area() const {
        if (!window_) return {0, 0, 0, 0};
        if (gl_) {
            const auto [width, height] = gl_->drawable_size();
            return {0, 0, width, height};
        }
        SDL_Surface* target = SDL_GetWindowSurface(window_);
        return target ? picture_place{0, 0, target->w, target->h} : picture_place{0, 0, 0, 0};
    }

    void handle_key(const SDL_KeyboardEvent& key) {
        // Ctrl+Shift+C copies the command that draws what is shown; it is no key for the program.
        if (key.keysym.sym == SDLK_c && (key.keysym.mod & KMOD_CTRL) && (key.keysym.mod & KMOD_SHIFT)) {
            if (!key.repeat) request_share();
            return;
        }
        // Ctrl+C ends the run at any stage, as it does in a terminal, even where the program was
        // started with SIGINT ignored: the user pressed it here.
        if (key.keysym.sym == SDLK_c && (key.keysym.mod & KMOD_CTRL)) {
            interrupt_the_program();
            return;
        }
        // F12 takes a picture of the screen as it is; it is no key for the program.
        if (key.keysym.sym == SDLK_F12) {
            if (!key.repeat) request_snapshot();
            return;
        }
        // F9 switches the screen's look, sharp or the monitor's; it is no key for the program.
        if (key.keysym.sym == SDLK_F9) {
            if (!key.repeat) {
                look_ = look_ == screen_look::crt ? screen_look::sharp : screen_look::crt;
                report_look(look_);
                show(row_band::whole());
            }
            return;
        }
        // Held down, F1 would show and take away the help by turns.
        if (key.keysym.sym == SDLK_F1 && key.repeat) return;
        if (toggles_fullscreen(key)) {
            if (!key.repeat) {
                fullscreen_ = !fullscreen_;
                SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
                show(row_band::whole());
            }
            return;
        }
        if (const auto event = key_event_of(key.keysym)) take_key(*event);
    }

    // Shows the rows of the last screen presented that show screen rows `changed` (all of
    // them when the window's surface is new): a cursor blink or an echoed character costs
    // one text row, not the whole window. The picture stage makes every frame; this shows it.
    void show(row_band changed) {
        if (!window_) return;
        const picture_place area = view_area();
        // A view fills the window; the screen is the largest 4:3 in its middle.
        const picture_place place = view_ ? area : place_picture(area.width, area.height);
        if (place.width <= 0 || place.height <= 0) return;
        // The monitor's look is of the screen, redrawn whole (its glow crosses rows); a view
        // stays sharp.
        picture_settings settings;
        settings.width = place.width;
        settings.height = place.height;
        settings.look = view_ ? screen_look::sharp : look_;
        if (help_shown_) settings.help = help_text;
        // The help is drawn in the frame, by the processor.
        if (gl_ && !help_shown_ && settings.look == screen_look::crt && crt_strength(place.height) > 0) {
            gl_->draw_look(look_light_of(last_shown_, settings), place);
            return;
        }
        SDL_Surface* target = gl_ ? nullptr : SDL_GetWindowSurface(window_);
        if (!gl_ && !target) return;
        // OpenGL draws its whole frame each time; a surface new to the window is drawn whole.
        bool whole = gl_ || view_;
        if (target) {
            const surface_identity now_shown{target, target->w, target->h};
            whole = whole || now_shown != last_target_;
            last_target_ = now_shown;
        }
        // The screen's frame, redrawn by the rows that changed; or the view's, at the window's size.
        picture_rows rows{0, place.height};
        const rgba_frame* shown = &frame_;
        if (!view_)
            rows = refresh_frame(frame_, last_shown_, settings, whole ? row_band::whole() : changed);
        else if (view_frame_.width == place.width && view_frame_.height == place.height)
            shown = &view_frame_;
        else
            frame_ = scaled_to(view_frame_, place.width, place.height);
        if (gl_) {
            gl_->draw_frame(*shown, place);
            return;
        }
        if (rows.first >= rows.end) return;
        // The surface reads the frame's own pixels (only read: the blit's source).
        if (!picture_ || picture_->pixels != shown->pixels.data() || picture_->w != shown->width ||
            picture_->h != shown->height) {
            SDL_FreeSurface(picture_);
            picture_ = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(shown->pixels.data()), shown->width,
                                                          shown->height, 32, shown->width * 4, SDL_PIXELFORMAT_RGBA32);
            if (!picture_) return;
        }
        const bool all = whole || rows.end - rows.first == place.height;
        SDL_Rect band{0, rows.first, place.width, rows.end - rows.first};
        SDL_Rect at{place.left, place.top + rows.first, place.width, rows.end - rows.first};
        if (all) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        SDL_BlitSurface(picture_, &band, target, &at);
        if (all)
            SDL_UpdateWindowSurface(window_);
        else
            SDL_UpdateWindowSurfaceRects(window_, &at, 1);
    }

    SDL_Window* window_;
    bool fullscreen_;
    screen_look look_;
    std::unique_ptr<window_gl> gl_;  // where the look is drawn by OpenGL; otherwise a surface
    bool window_gone_ = false;       // destroyed under the program (xdotool windowclose)
    unsigned long x_window_ = 0;
    rgba_frame frame_;                // the frame shown, the picture stage's
    SDL_Surface* picture_ = nullptr;  // over the frame's pixels, where there is no OpenGL
    surface_identity last_target_{};
    screen_pixels last_shown_{};
    // The view shown in place of the screen, if any (the marks as they stood, kept while shown),
    // its frame at its own pixels, and the mouse.
    std::shared_ptr<const view_marks> view_;
    view view_picture_;  // the view the marks make: their own, or their samples' filtered down
    rgba_frame view_frame_;
    short view_colour_ = 15;
    shading view_tone_;
    bool dragging_ = false;
    bool help_shown_ = false;  // the help over the picture
};

made_backend make_window(const backend_request& request) {
    const option_values& options = request.options;
    prepare_x11([] {
        if (live_window) live_window->forget_display();
    });
    // The program's own handlers deal with Ctrl+C and the like.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The picture is scaled here; a 3D renderer under the window surface would only add threads
    // and copies (and, without a GPU, a software rasteriser) to every frame.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (failure no_video = open_desktop_video()) return {nullptr, no_video};
    int scale = options.given(option_id::scale) ? static_cast<int>(options.number(option_id::scale)) : fitting_scale();
    // A scale larger than the desktop would only make a window nobody can see whole (and cost
    // hundreds of MB): the largest that fits instead, with a note.
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        const int largest = std::max(1, std::min(usable.w / shown_width(1), usable.h / shown_height(1)));
        if (scale > largest) {
            std::fprintf(stderr, "fractal-tree: --scale %d does not fit the desktop (%d x %d): using %d\n", scale,
                         usable.w, usable.h, largest);
            scale = largest;
        }
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    const bool fullscreen = options.given(option_id::fullscreen);
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const auto open_window = [&](Uint32 with) {
        return SDL_CreateWindow("fractal-tree", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, shown_width(scale),
                                shown_height(scale), flags | with);
    };
    // The monitor's look is drawn by OpenGL where there is a context to be had, and otherwise
    // by the processor, which is said. (A window started sharp draws the look by the processor
    // when F9 asks for it.)
    const screen_look look = look_named(options.text(option_id::look).value_or("sharp")).value_or(screen_look::sharp);
    std::unique_ptr<window_gl> gl;
    SDL_Window* shown_in = nullptr;
    if (look == screen_look::crt) {
        shown_in = open_window(SDL_WINDOW_OPENGL);
        auto made = shown_in ? window_gl::make(shown_in)
                             : std::variant<std::unique_ptr<window_gl>, std::string>(std::string(SDL_GetError()));
        if (auto* context = std::get_if<std::unique_ptr<window_gl>>(&made)) {
            gl = std::move(*context);
        } else {
            std::fprintf(stderr, "fractal-tree: the monitor's look is drawn by the processor: %s\n",
                         std::get<std::string>(made).c_str());
            if (shown_in) SDL_DestroyWindow(shown_in);
            shown_in = nullptr;
        }
    }
    if (!shown_in) shown_in = open_window(0);
    if (!shown_in) {
        failure no_window = std::string(SDL_GetError());
        SDL_Quit();
        return {nullptr, no_window};
    }
    SDL_StartTextInput();
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // for the Linefeed key (see handle)
    return {std::make_unique<window>(shown_in, fullscreen, look, std::move(gl)), std::nullopt};
}

}  // namespace

const backend_entry window_backend = {window_description, nullptr, make_window};

}  // namespace platform
