// The window's frame with the monitor's look, drawn by OpenGL: run on a desktop (under Xvfb,
// Mesa's software OpenGL), as
//
//     Xvfb :9 -screen 0 2048x1536x24 & DISPLAY=:9 build/bench/window_look_bench
//
// Each frame draws the look over the whole picture (and, for a changed screen, first has the
// picture stage compute its light and glow and hands them to OpenGL), then swaps: what a frame
// costs the window.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <variant>

#include "platform/backends/window/window_gl.h"
#include "platform/backends/window/window_layout.h"
#include "platform/look/look.h"
#include "platform/picture/frame.h"
#include "platform/screen/screen.h"

namespace {

// A screen with something on it: a lattice of lines in every colour.
platform::screen_pixels lattice(int shift) {
    platform::screen_pixels screen{};
    for (int row = 0; row < platform::screen_height; ++row)
        for (int column = 0; column < platform::screen_width; ++column)
            if ((row + shift) % 7 == 0 || (column + shift) % 9 == 0)
                platform::screen_at(screen, column, row) = static_cast<std::uint8_t>((row + column) % 16);
    return screen;
}

void window_look_frame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const bool screen_changes = state.range(2) != 0;
    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no display: run it under Xvfb");
        return;
    }
    SDL_Window* window = SDL_CreateWindow("window_look_bench", 0, 0, width, height, SDL_WINDOW_OPENGL);
    auto made = window ? platform::window_gl::make(window)
                       : std::variant<std::unique_ptr<platform::window_gl>, std::string>(std::string("no window"));
    if (auto* gl = std::get_if<std::unique_ptr<platform::window_gl>>(&made)) {
        const platform::picture_place place = platform::place_picture(width, height);
        const platform::picture_settings settings{place.width, place.height, platform::screen_look::crt, {}};
        int frame = 0;
        for (auto _ : state)
            (*gl)->draw_look(platform::look_light_of(lattice(screen_changes ? ++frame : 0), settings), place);
        state.counters["strength"] = platform::crt_strength(place.height);
        gl->reset();
    } else {
        state.SkipWithError(std::get<std::string>(made).c_str());
    }
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
}
BENCHMARK(window_look_frame)
    ->Args({1920, 1440, 0})
    ->Args({1920, 1440, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
