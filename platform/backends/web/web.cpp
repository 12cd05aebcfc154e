// Web: the screen on a page, in a browser.
//
// Shows on:   the canvas `screen` (640 x 350) of the page that loads the program (web/index.html),
//             one canvas pixel per screen pixel in the 16 colours. The dialogue happens on the
//             screen itself, as in the window: the replies echo in the 8 x 14 font with a
//             blinking cursor, and the replies and the key come from the page's keyboard, which
//             the page queues (keys pressed while drawing wait there, as in a keyboard buffer).
// Depends on: emscripten, linked with ASYNCIFY: where the program waits (a reply, the key) or
//             draws for long, the backend sleeps briefly, which hands the browser its turn to
//             paint and to deliver keys, so that main runs straight through as it does natively.
//             The page's address may set the pace (?rate=N, as --rate N); the page's title
//             says what the run is at.
// Cannot:     write files (the page's save button and F12 download the PNG); end the run from the page
//             (a reload or a closed tab ends the whole program with it).
#include "platform/backends/web/web.h"

#include <emscripten.h>

#include <array>
#include <chrono>
#include <string>

#include "platform/screen.h"
#include "platform/text.h"

namespace platform {

namespace {

constexpr double frame_interval_ms = 50;   // while drawing: 20 frames a second
constexpr double cursor_blink_ms = 267;    // the cursor's on and off times
constexpr int poll_interval_ms = 16;       // while waiting for a key

// The page's side, in its own script: the key queue that its keydown handler fills, the
// canvas, the progress line and the end of the run.
// clang-format off
EM_JS(int, web_next_key, (), {
    const keys = Module.fractalTreeKeys;
    return keys && keys.length ? keys.shift() : -1;
});
EM_JS(void, web_paint, (const std::uint8_t* rgba, int width, int height), {
    const canvas = document.getElementById('screen');
    const pixels = new ImageData(new Uint8ClampedArray(HEAPU8.slice(rgba, rgba + width * height * 4)), width, height);
    canvas.getContext('2d').putImageData(pixels, 0, 0);
});
EM_JS(void, web_progress, (double done, double total), {
    if (Module.fractalTreeProgress) Module.fractalTreeProgress(done, total);
});
EM_JS(void, web_run_ended, (), {
    if (Module.fractalTreeEnded) Module.fractalTreeEnded();
});
EM_JS(void, web_title, (const char* title), {
    document.title = UTF8ToString(title);
});
// What the run is doing, for the page (and its tests): "reply", "drawing", "key".
EM_JS(void, web_stage, (const char* stage), {
    if (Module.fractalTreeStage) Module.fractalTreeStage(UTF8ToString(stage));
});
// clang-format on

// The key codes the page queues for keys without a character.
constexpr int key_enter = 13, key_backspace = 8;

class web_backend final : public backend {
public:
    void write_text(std::string_view text) override {
        text_write(text);
        present();
    }

    int next_reply_byte() override { return lines_.next_byte([this] { return read_line(); }); }

    // As on the PC, getch reads the keyboard itself, not what a reply left in its line.
    int read_key(int /*pending*/) override {
        present();
        web_stage("key");
        for (;;) {
            const int key = web_next_key();
            if (key >= 0) return key;
            emscripten_sleep(poll_interval_ms);
        }
    }

    void screen_changed() override { present(); }

    void drawing_in_progress() override {
        if (emscripten_get_now() - last_present_ < frame_interval_ms) return;
        present();
        emscripten_sleep(0);  // the browser's turn: it paints the canvas and takes keys
    }

    void drawing_progress(std::uint64_t done, std::uint64_t total) override {
        if (emscripten_get_now() - last_present_ < frame_interval_ms && done < total) return;
        web_progress(static_cast<double>(done), static_cast<double>(total));
        present();
        emscripten_sleep(0);
    }

    void finish() override {
        present();
        web_run_ended();
    }

    // The browser's turn meanwhile: it paints, takes keys and answers the save button.
    void pause(std::chrono::milliseconds length) override {
        if (emscripten_get_now() - last_present_ >= frame_interval_ms) present();
        emscripten_sleep(static_cast<unsigned>(length.count()));
    }

    void show_title(std::string_view title) override { web_title(std::string(title).c_str()); }

private:
    std::string read_line() {
        web_stage("reply");
        line_editor editor;
        editing_ = true;
        cursor_on_ = true;
        present();
        double next_blink = emscripten_get_now() + cursor_blink_ms;
        for (;;) {
            const int key = web_next_key();
            if (key == key_enter) break;
            if (key == key_backspace) editor.backspace();
            else if (key > 0) editor.type(static_cast<unsigned char>(key));
            if (key >= 0) {
                cursor_on_ = true;
                next_blink = emscripten_get_now() + cursor_blink_ms;
                present();
                continue;
            }
            if (emscripten_get_now() >= next_blink) {
                cursor_on_ = !cursor_on_;
                next_blink = emscripten_get_now() + cursor_blink_ms;
                present();
            }
            emscripten_sleep(poll_interval_ms);
        }
        std::string done = editor.enter();
        editing_ = false;
        present();
        web_stage("drawing");
        return done;
    }

    // Paints the screen (with the cursor while a reply is typed) onto the canvas.
    void present() {
        last_present_ = emscripten_get_now();
        const screen_pixels* shown = &screen;
        if (editing_ && cursor_on_) {
            with_cursor_ = screen;
            draw_text_cursor(with_cursor_);
            shown = &with_cursor_;
        }
        for (std::size_t n = 0; n < shown->size(); ++n) {
            const rgb colour = palette[(*shown)[n] & 15];
            rgba_[4 * n] = colour.red;
            rgba_[4 * n + 1] = colour.green;
            rgba_[4 * n + 2] = colour.blue;
            rgba_[4 * n + 3] = 255;
        }
        web_paint(rgba_.data(), screen_width, screen_height);
    }

    typed_lines lines_;
    bool editing_ = false, cursor_on_ = false;
    double last_present_ = 0;
    screen_pixels with_cursor_{};
    std::array<std::uint8_t, screen_width * screen_height * 4> rgba_{};
};

}  // namespace

void use_web_backend() { set_backend(std::make_unique<web_backend>()); }

}  // namespace platform
