// Web: the screen on a page, in a browser.
//
// Shows on:   the canvas `screen` (640 x 350) of the page that loads the program (web/index.html),
//             one canvas pixel per screen pixel in the 16 colours. The dialogue happens on the
//             screen itself, as in the window (the session draws it); the page queues the keys
//             pressed on the canvas by their names, and this backend hands them to the
//             session's keyboard buffer.
// Depends on: emscripten, linked with ASYNCIFY: where the program waits (a reply, the key) or
//             draws for long, the backend sleeps briefly, which hands the browser its turn to
//             paint and to deliver keys, so that main runs straight through as it does natively.
//             The page's address may set the pace (?rate=N, as --rate N); the page's title
//             says what the run is at, and its body's data-stage the stage.
// Cannot:     write files (the page's save button and F12 download the PNG, which the page
//             takes from the exported functions below); end the run from the page (a reload or
//             a closed tab ends the whole program with it).
#include "platform/backends/web/web.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output/png.h"
#include "platform/pixels.h"
#include "platform/screen.h"

namespace platform {

namespace {

constexpr double progress_interval_ms = 50;  // the status line's updates while drawing
constexpr double poll_interval_ms = 16;      // how often the key queue is looked at while waiting

// The page's side, in its own script: the key queue that its keydown handler fills, the
// canvas, the status line and the end of the run.
EM_JS(int, web_next_key, (char* name, int size), {
    const keys = Module.fractalTreeKeys;
    if (!keys || !keys.length) return 0;
    stringToUTF8(keys.shift(), name, size);
    return 1;
});
EM_JS(void, web_paint, (const std::uint8_t* rgba, int top, int width, int height), {
    const canvas = document.getElementById('screen');
    const pixels = new ImageData(new Uint8ClampedArray(HEAPU8.slice(rgba, rgba + width * height * 4)), width, height);
    canvas.getContext('2d').putImageData(pixels, 0, top);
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

// A key by the name the browser gives it (KeyboardEvent.key): its character, Enter, Backspace,
// Esc, or another key; nothing for a key that is no key alone.
std::optional<key_event> key_event_named(std::string_view name) {
    if (name == "Enter") return key_event{key_kind::enter, 13};
    if (name == "Backspace") return key_event{key_kind::backspace, 8};
    if (name == "Escape") return key_event{key_kind::escape, 27};
    // One character, as UTF-8: Latin-1 is typed, anything beyond it is dropped.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(name[at]); };
    if (name.size() == 1 && byte(0) >= 0x20 && byte(0) < 0x7F) return key_event{key_kind::text, byte(0)};
    if (name.size() == 2 && (byte(0) & 0xE0) == 0xC0 && (byte(1) & 0xC0) == 0x80) {
        const int code = (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
        if (code < 256) return key_event{key_kind::text, code};
    }
    if (name.size() <= 4 && !name.empty() && byte(0) >= 0x80) return std::nullopt;
    for (std::string_view alone : {"Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock", "NumLock", "ScrollLock", "Fn", "OS",
                                   "Dead", "Unidentified", "Process", "Compose"})
        if (name == alone) return std::nullopt;
    return key_event{key_kind::other, 0};
}

class page;
page* live_page = nullptr;  // for the page's own calls below

// The page outlives the run: once main has returned, its Save PNG still saves the last screen,
// kept here when the run ends.
struct after_the_run {
    screen_pixels screen{};
    int save_scale = 0;
    std::vector<std::uint8_t> encoded;
};
after_the_run& ended_run() {
    static after_the_run kept;
    return kept;
}

class page final : public backend {
public:
    explicit page(int save_scale) : save_scale_(save_scale) { live_page = this; }
    ~page() override { live_page = nullptr; }

    void stage_changed(stage now) override {
        switch (now) {
            case stage::dialogue: web_stage("reply"); break;
            case stage::drawing: web_stage("drawing"); break;
            case stage::waiting_for_key: web_stage("key"); break;
            case stage::ended:
                ended_run().screen = screen();
                ended_run().save_scale = save_scale_;
                web_run_ended();
                break;
        }
    }

    void show_title(std::string_view title) override { web_title(std::string(title).c_str()); }

    void present(const screen_pixels& shown, row_band changed) override {
        if (changed.empty()) return;
        const std::size_t first = static_cast<std::size_t>(changed.first) * screen_width;
        const auto rgba = to_rgba(shown.data() + first, static_cast<std::size_t>(changed.end - changed.first) * screen_width);
        web_paint(rgba.data(), changed.first, screen_width, changed.end - changed.first);
    }

    void drawing_progress(std::uint64_t done, std::uint64_t total) override {
        const double now = emscripten_get_now();
        if (now - last_progress_ < progress_interval_ms && done < total) return;
        last_progress_ = now;
        web_progress(static_cast<double>(done), static_cast<double>(total));
    }

    // The browser's turn meanwhile: it paints, takes keys and answers the save button. Nothing
    // wakes the program when a key comes, so the queue is looked at every few milliseconds,
    // before it fills.
    void wait_for_events(std::chrono::milliseconds longest, key_buffer& keys) override {
        const double until = emscripten_get_now() + static_cast<double>(longest.count());
        for (;;) {
            if (take_keys(keys)) return;
            const double left = until - emscripten_get_now();
            emscripten_sleep(static_cast<unsigned>(std::clamp(left, 0.0, poll_interval_ms)));
            if (left <= poll_interval_ms) break;
        }
        take_keys(keys);
    }

    // The screen as the PNG that --save writes (at --save-scale, if given), kept for the page
    // to read.
    const std::vector<std::uint8_t>& encode_png_now() {
        encoded_ = encode_png(screen(), save_scale_);
        return encoded_;
    }
    const std::vector<std::uint8_t>& encoded() const { return encoded_; }

private:
    // Whether any key came.
    static bool take_keys(key_buffer& keys) {
        char name[32];
        bool any = false;
        for (; web_next_key(name, sizeof name); any = true)
            if (const auto key = key_event_named(name)) keys.push(*key);
        return any;
    }

    const int save_scale_;
    double last_progress_ = 0;
    std::vector<std::uint8_t> encoded_;
};

made_backend make_page(const backend_request& request) { return {std::make_unique<page>(request.save_scale), std::nullopt}; }

}  // namespace

const backend_entry web_backend = {"web", nullptr, make_page};

}  // namespace platform

// What the page asks of the program at any moment, for its Save PNG button and F12: the screen
// as a PNG, whose length this returns and whose bytes are then at fractal_tree_png_bytes().
extern "C" EMSCRIPTEN_KEEPALIVE int fractal_tree_png_encode() {
    using namespace platform;
    if (live_page) return static_cast<int>(live_page->encode_png_now().size());
    after_the_run& ended = ended_run();
    ended.encoded = encode_png(ended.screen, ended.save_scale);
    return static_cast<int>(ended.encoded.size());
}

extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* fractal_tree_png_bytes() {
    using namespace platform;
    return live_page ? live_page->encoded().data() : ended_run().encoded.data();
}
