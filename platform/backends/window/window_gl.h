#pragma once
// The window's picture drawn by OpenGL, where the program shows the monitor's look: the look
// in a fragment shader over the screen's light (look/crt_shader.h), and any other picture (the
// screen sharp, a view) texel for pixel.
#include <SDL.h>

#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "platform/backends/window/window_layout.h"
#include "platform/picture/frame.h"

namespace platform {

class window_gl {
public:
    // An OpenGL 3.3 context on `window` (made with SDL_WINDOW_OPENGL) and its shaders; or why
    // there is none.
    static std::variant<std::unique_ptr<window_gl>, std::string> make(SDL_Window* window);
    ~window_gl();
    window_gl(const window_gl&) = delete;
    window_gl& operator=(const window_gl&) = delete;

    // The framebuffer's size in pixels.
    std::pair<int, int> drawable_size() const;
    // The screen with the monitor's look in `place`, black around it, from its light and
    // strength as the picture stage gives them (handed over again only for another light).
    void draw_look(const look_light& look, const picture_place& place);
    // A frame of the picture stage (its size `place`'s) in `place`, black around it.
    void draw_frame(const rgba_frame& frame, const picture_place& place);

    struct functions;

private:
    window_gl(SDL_Window* window, SDL_GLContext context);
    std::string prepare();
    void begin(const picture_place& place);

    SDL_Window* window_;
    SDL_GLContext context_;
    std::unique_ptr<functions> gl_;
    unsigned look_program_ = 0, sharp_program_ = 0, vertices_ = 0;
    unsigned lit_ = 0, glow_ = 0, picture_ = 0;
    std::shared_ptr<const crt_light> light_;  // the light the textures hold
};

}  // namespace platform
