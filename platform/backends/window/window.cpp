// Window: the screen in a desktop window.
//
// Shows on:   a desktop, X11 or Wayland, through SDL2. The screen is shown at 4:3 as a 4:3
//             monitor showed the 350-line mode, with crisp nearest-neighbour pixels and black
//             bars when the window's shape differs. The dialogue happens on the screen itself,
//             in the 8 x 14 font, and the replies and the key come from the window's keyboard.
//             Closing the window asks for the run to end; F12 asks for a picture of the
//             screen; the title says what the run is at.
// Depends on: SDL2, and Xlib even on Wayland: the X error handler is set before SDL starts
//             and the Linefeed key is read from X events; on Wayland neither is used, but the
//             program links Xlib all the same.
// Cannot:     run without a graphical display (start-up then falls back to the terminal).
#include "platform/backends/window/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/backends/window/window_layout.h"
#include "platform/font.h"
#include "platform/scaling.h"
#include "platform/screen.h"
#include "platform/text.h"

namespace platform {

namespace {

constexpr Uint32 frame_interval_ms = 50;   // while drawing: 20 frames a second
constexpr Uint32 cursor_blink_ms = 267;    // the cursor's on and off times
constexpr std::size_t key_buffer_size = 64;

// The largest whole scale whose window fits on the desktop with room to spare.
int fitting_scale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w * 9 / 10 / 640, usable.h * 9 / 10 / 480));
}

bool is_modifier_alone(SDL_Keycode key) {
    switch (key) {
        case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT:
        case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE: case SDLK_CAPSLOCK:
        case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK: case SDLK_APPLICATION: case SDLK_UNKNOWN:
            return true;
        default:
            return false;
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

// Connects to the desktop: X11, or else Wayland, unless SDL_VIDEODRIVER names a driver. SDL's
// other drivers (the console's framebuffer, off-screen ones) show nothing on a desktop.
failure open_desktop_video() {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked && *asked) {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::string(SDL_GetError());
        // A driver that shows nothing would leave the run waiting for keys that cannot come.
        const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        if (driver == "dummy" || driver == "offscreen" || driver == "evdev") {
            SDL_Quit();
            return "the video driver '" + driver + "' (SDL_VIDEODRIVER) shows nothing";
        }
        return std::nullopt;
    }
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
        why += std::string("the ") + desktop.kind + " display '" + value + "' (" + desktop.variable +
               ") did not answer: no display server runs there, or this user may not use it";
        SDL_Quit();
    }
    if (!any_set) return std::string("neither DISPLAY nor WAYLAND_DISPLAY is set, so there is no desktop to open it on");
    return why;
}

class window_backend;
window_backend* live_window = nullptr;  // for Xlib's handler of a broken connection

class window_backend final : public backend {
public:
    window_backend(SDL_Window* window, bool fullscreen) : window_(window), fullscreen_(fullscreen) {
        live_window = this;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) x_window_ = info.info.x11.window;
    }
    ~window_backend() override {
        close();
        live_window = nullptr;
    }

    // The connection to the display has broken; the run ends here, touching nothing of it.
    [[noreturn]] void lose_display(const std::string& why) {
        window_ = nullptr;
        report_lost_display(why);
        end_run_if_asked();
        std::fprintf(stderr, "fractal-tree: lost the display: %s\n", why.c_str());
        std::_Exit(1);
    }

    void write_text(std::string_view text) override {
        text_write(text);
        present();
    }

    int next_reply_byte() override {
        if (close_requested()) return -1;
        return lines_.next_byte([this] { return read_line(); });
    }

    // The PC's getch reads the keyboard itself, so what a reply left in the line is not the key.
    int read_key(int /*pending*/) override {
        present();
        while (keys_.empty() && !close_requested()) {
            wait_and_handle(SDL_WaitEvent);
            serve_snapshot_request();
        }
        if (close_requested()) return -1;
        const int key = keys_.front();
        keys_.pop_front();
        return key;
    }

    void screen_changed() override { present(); }

    void drawing_in_progress() override {
        const Uint32 now = SDL_GetTicks();
        if (now - last_present_ < frame_interval_ms) return;
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event);
        present();
    }

    void finish() override { close(); }

    void pause(std::chrono::milliseconds length) override {
        const Uint32 until = SDL_GetTicks() + static_cast<Uint32>(length.count());
        while (!close_requested() && !snapshot_requested()) {
            const Uint32 now = SDL_GetTicks();
            if (SDL_TICKS_PASSED(now, until)) break;
            wait_and_handle([&](SDL_Event* event) { return SDL_WaitEventTimeout(event, static_cast<int>(until - now)); });
        }
        if (SDL_GetTicks() - last_present_ >= frame_interval_ms) present();
    }

    void show_title(std::string_view title) override {
        if (window_) SDL_SetWindowTitle(window_, std::string(title).c_str());
    }

private:
    void close() {
        if (!window_) return;
        SDL_FreeSurface(picture_);
        picture_ = nullptr;
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_Quit();
    }

    // Waits for one event with `wait` and handles it.
    template <typename Wait>
    void wait_and_handle(Wait wait) {
        SDL_Event event;
        if (wait(&event)) handle(event);
    }

    std::string read_line() {
        line_editor editor;
        editing_ = &editor;
        cursor_on_ = true;
        present();
        Uint32 next_blink = SDL_GetTicks() + cursor_blink_ms;
        while (!line_done_ && !close_requested()) {
            SDL_Event event;
            const Uint32 now = SDL_GetTicks();
            const int timeout = SDL_TICKS_PASSED(now, next_blink) ? 0 : static_cast<int>(next_blink - now);
            if (SDL_WaitEventTimeout(&event, timeout)) {
                handle(event);
                serve_snapshot_request();
            } else {
                cursor_on_ = !cursor_on_;
                next_blink = SDL_GetTicks() + cursor_blink_ms;
                present_cursor_row();
            }
        }
        line_done_ = false;
        editing_ = nullptr;
        present();
        if (close_requested()) return {};
        return std::move(finished_line_);
    }

    void handle(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT:
                request_close();
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) request_close();
                else present();
                break;
            case SDL_KEYDOWN:
                handle_key(event.key);
                break;
            case SDL_SYSWMEVENT:
                // The Linefeed key (what xdotool types for a line end) has no SDL key code and
                // would be lost; it is Enter here.
                if (event.syswm.msg->subsystem == SDL_SYSWM_X11) {
                    XEvent& x_event = event.syswm.msg->msg.x11.event;
                    if (x_event.type == KeyPress && XLookupKeysym(&x_event.xkey, 0) == XK_Linefeed) press_enter('\n');
                    // The window destroyed under the program (xdotool windowclose): as if closed.
                    if (x_event.type == DestroyNotify && x_event.xdestroywindow.window == x_window_) request_close();
                }
                break;
            case SDL_TEXTINPUT:
                if (editing_) {
                    for (const char c : to_latin1(event.text.text)) editing_->type(static_cast<unsigned char>(c));
                    cursor_on_ = true;
                    present();
                }
                break;
            default:
                break;
        }
    }

    void handle_key(const SDL_KeyboardEvent& key) {
        // Ctrl+C ends the run at any stage, as it does in a terminal: by the signal itself.
        if (key.keysym.sym == SDLK_c && (key.keysym.mod & KMOD_CTRL)) {
            std::raise(SIGINT);
            return;
        }
        // F12 takes a picture of the screen as it is; it is no key for the program.
        if (key.keysym.sym == SDLK_F12) {
            if (!key.repeat) request_snapshot();
            return;
        }
        if (toggles_fullscreen(key)) {
            if (!key.repeat) {
                fullscreen_ = !fullscreen_;
                SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
                present();
            }
            return;
        }
        if (key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER) {
            press_enter('\r');
            return;
        }
        if (editing_) {
            if (key.keysym.sym == SDLK_BACKSPACE) editing_->backspace();
            if (key.keysym.sym == SDLK_ESCAPE) editing_->clear();
            cursor_on_ = true;
            present();
            return;
        }
        // Outside a reply, keys wait in the keyboard buffer for getch, as on the PC.
        if (!is_modifier_alone(key.keysym.sym) && keys_.size() < key_buffer_size) keys_.push_back(key_code(key.keysym));
    }

    // Enter ends the reply being typed; outside a reply it is a key like any other.
    void press_enter(int code) {
        if (!editing_) {
            if (keys_.size() < key_buffer_size) keys_.push_back(code);
            return;
        }
        finished_line_ = editing_->enter();
        line_done_ = true;
        cursor_on_ = true;
        present();
    }

    // Shows the screen. Only the window rows that show screen rows first_row to last_row - 1
    // are redrawn, unless the window's size changed: a cursor blink or an echoed character
    // costs one text row, not the whole window.
    void present(int first_row = 0, int last_row = screen_height) {
        if (!window_) return;
        last_present_ = SDL_GetTicks();
        SDL_Surface* target = SDL_GetWindowSurface(window_);
        if (!target) return;
        const int width = target->w, height = target->h;
        const picture_place place_in_window = place_picture(width, height);
        const int picture_width = place_in_window.width, picture_height = place_in_window.height;
        if (picture_width <= 0 || picture_height <= 0) return;
        const surface_identity now_shown{target, width, height};
        const bool whole = !picture_ || picture_->w != picture_width || picture_->h != picture_height ||
                           now_shown != last_target_;
        if (whole) {
            SDL_FreeSurface(picture_);
            picture_ = SDL_CreateRGBSurfaceWithFormat(0, picture_width, picture_height, 32, SDL_PIXELFORMAT_XRGB8888);
            if (!picture_) return;
            last_target_ = now_shown;
            first_row = 0;
            last_row = screen_height;
            source_column_.resize(static_cast<std::size_t>(picture_width));
            for (int column = 0; column < picture_width; ++column)
                source_column_[column] = static_cast<int>(static_cast<long>(column) * screen_width / picture_width);
        }
        Uint32 colours[16];
        for (int n = 0; n < 16; ++n) colours[n] = SDL_MapRGB(picture_->format, palette[n].red, palette[n].green, palette[n].blue);

        // Window row r shows screen row r * 350 / height: these are the rows that show the band.
        const int begin = (first_row * picture_height + screen_height - 1) / screen_height;
        const int end = (last_row * picture_height + screen_height - 1) / screen_height;
        const screen_pixels& shown = with_cursor();
        SDL_LockSurface(picture_);
        if (picture_width < screen_width || picture_height < screen_height) {
            // Smaller than the screen: nearest neighbour would drop whole rows or columns (the
            // trunk), so a window pixel is lit where any screen pixel under it is.
            const auto scaled = scale_keeping_lit(shown, picture_width, picture_height);
            for (int row = begin; row < end; ++row) {
                auto* out = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(picture_->pixels) + row * picture_->pitch);
                const std::uint8_t* source = &scaled[static_cast<std::size_t>(row) * picture_width];
                for (int column = 0; column < picture_width; ++column) out[column] = colours[source[column] & 15];
            }
        } else {
            for (int row = begin; row < end; ++row) {
                const std::uint8_t* source =
                    &shown[static_cast<std::size_t>(static_cast<long>(row) * screen_height / picture_height) * screen_width];
                auto* out = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(picture_->pixels) + row * picture_->pitch);
                for (int column = 0; column < picture_width; ++column) out[column] = colours[source[source_column_[column]] & 15];
            }
        }
        SDL_UnlockSurface(picture_);

        const int left = place_in_window.left, top = place_in_window.top;
        SDL_Rect band{0, begin, picture_width, end - begin};
        SDL_Rect place{left, top + begin, picture_width, end - begin};
        if (whole) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        SDL_BlitSurface(picture_, &band, target, &place);
        if (whole) SDL_UpdateWindowSurface(window_);
        else SDL_UpdateWindowSurfaceRects(window_, &place, 1);
    }

    // Shows the text row of the cursor (where typing and blinking change the screen).
    void present_cursor_row() { present(cursor.row * font_cell_height, (cursor.row + 1) * font_cell_height); }

    // The screen as shown: while a reply is typed, with the blinking underline cursor on it.
    const screen_pixels& with_cursor() {
        if (!editing_ || !cursor_on_) return screen;
        shown_ = screen;
        draw_text_cursor(shown_);
        return shown_;
    }

    SDL_Window* window_;
    bool fullscreen_;
    Window x_window_ = 0;
    SDL_Surface* picture_ = nullptr;
    surface_identity last_target_{};
    std::vector<int> source_column_;
    screen_pixels shown_{};
    Uint32 last_present_ = 0;

    typed_lines lines_;
    line_editor* editing_ = nullptr;
    bool cursor_on_ = false;
    bool line_done_ = false;
    std::string finished_line_;

    std::deque<int> keys_;
};

// Xlib's own handler ends the program on any protocol error. Without a window manager, a
// full-screen switch can race the server and draw a BadWindow for a window being remapped,
// which must not end a run; SDL passes the errors it sees on to the handler set before it.
int let_x_error_pass(Display*, XErrorEvent*) { return 0; }

// Xlib's handler for a connection that has broken (the window killed, as xkill and a window
// manager's force-quit do, or the server gone). Xlib would end the program with exit(), whose
// handlers touch the dead connection and spin; the run ends here instead.
int lose_x_display(Display* display) {
    const std::string why = std::string("the connection to X display ") + (display ? DisplayString(display) : "?") + " broke";
    if (live_window) live_window->lose_display(why);
    std::fprintf(stderr, "fractal-tree: lost the display: %s\n", why.c_str());
    std::_Exit(1);
}

}  // namespace

failure use_window_backend(const window_settings& settings) {
    XSetErrorHandler(let_x_error_pass);
    XSetIOErrorHandler(lose_x_display);
    // The program's own handlers deal with Ctrl+C and the like.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The picture is scaled here; a 3D renderer under the window surface would only add threads
    // and copies (and, without a GPU, a software rasteriser) to every frame.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (failure no_video = open_desktop_video()) return no_video;
    int scale = settings.scale > 0 ? settings.scale : fitting_scale();
    // A scale larger than the desktop would only make a window nobody can see whole (and cost
    // hundreds of MB): the largest that fits instead, with a note.
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        const int largest = std::max(1, std::min(usable.w / 640, usable.h / 480));
        if (scale > largest) {
            std::fprintf(stderr, "fractal-tree: --scale %d does not fit the desktop (%d x %d): using %d\n", scale, usable.w,
                         usable.h, largest);
            scale = largest;
        }
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* window = SDL_CreateWindow("fractal-tree", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * scale,
                                          480 * scale, flags);
    if (!window) {
        failure no_window = std::string(SDL_GetError());
        SDL_Quit();
        return no_window;
    }
    SDL_StartTextInput();
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // for the Linefeed key (see handle)
    set_backend(std::make_unique<window_backend>(window, settings.fullscreen));
    return std::nullopt;
}

}  // namespace platform
