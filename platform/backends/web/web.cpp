// Web: the screen on a page, in a browser.
//
// Shows on:   the canvas `screen` (640 x 350) of the page that loads the program (web/index.html),
//             one canvas pixel per screen pixel in the 16 colours. The dialogue happens on the
//             screen itself, as in the window (the session draws it); the page queues the keys
//             typed by their names, and this backend hands them to the session's keyboard
//             buffer. The page's script only forwards the rest (the wheel, the pointers, its
//             buttons, the browser's Back and Forward) as events; this backend makes of them
//             what the window makes of its own: gestures, pictures asked for, the look and the
//             shading switched, all reports to the session. The browser's history follows the
//             session's history of views, a step an entry.
// Depends on: emscripten. Every call to the page runs on the browser's main thread, where the
//             page lives (MAIN_THREAD_EM_ASM): in the build with threads, main runs on a thread
//             of its own (PROXY_TO_PTHREAD), which waits as a native program does, and the
//             browser's main thread never waits for it; in the build without threads, main runs
//             on the browser's main thread, linked with ASYNCIFY, and its waits hand the
//             browser its turn to paint and to deliver keys. The page's address may set the
//             pace (?rate=N, as --rate N); the page's title says what the run is at, and its
//             body's data-stage the stage.
// Cannot:     write files (the page's Save PNG and F12 download the PNG: the session makes it
//             and hands it over; once the run has ended, the page takes it from the exported
//             functions below; V and Video play the flight's frames on the canvas, which the
//             page records with the browser's MediaRecorder and downloads as a WebM); end the run from the page (a reload or a closed tab ends the
//             whole program with it).
#include "platform/backends/web/web.h"
#include "platform/backends/web/view_memory.h"

#include <emscripten.h>
#include <emscripten/heap.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/look/crt_shader.h"
#include "platform/look/look.h"
#include "platform/output/keep_picture.h"
#include "platform/output/snapshot.h"
#include "platform/picture/frame.h"
#include "platform/port/view_keys.h"
#include "platform/screen/pixels.h"
#include "platform/screen/screen.h"
#include "platform/system/cores.h"
#include "platform/view/palettes.h"

namespace platform {

namespace {

constexpr double progress_interval_ms = 50;  // the status line's updates while drawing
constexpr double poll_interval_ms = 16;      // how often the key queue is looked at while waiting

// The page's side, in its own script (Module.fractalTree...): the key queue its handlers fill,
// the canvas, the status line and the stages. Each call waits for the browser's main thread
// to run it, so that the memory it is given stays as it is meanwhile.
bool web_next_key(char* name, int size) {
    // clang-format off
    return MAIN_THREAD_EM_ASM_INT(
        {
            const keys = Module.fractalTreeKeys;
            if (!keys || !keys.length) return 0;
            stringToUTF8(keys.shift(), $0, $1);
            return 1;
        },
        name, size);
    // clang-format on
}
// Paints `rows` rows of RGBA from row `top`, and keeps the same rows of the screen's colour
// numbers (`screen_rows`) in the page's copy of the screen.
void web_paint(const std::uint8_t* rgba, const std::uint8_t* screen_rows, int top, int rows);
void web_progress(double done, double total) {
    // clang-format off
    MAIN_THREAD_EM_ASM({ if (Module.fractalTreeProgress) Module.fractalTreeProgress($0, $1); }, done, total);
    // clang-format on
}
void web_title(const char* title) {
    // clang-format off
    MAIN_THREAD_EM_ASM({ document.title = UTF8ToString($0); }, title);
    // clang-format on
}
// What the run is doing, for the page (and its tests): "reply", "drawing", "key", "ended".
void web_stage(const char* stage) {
    // clang-format off
    MAIN_THREAD_EM_ASM({ if (Module.fractalTreeStage) Module.fractalTreeStage(UTF8ToString($0)); }, stage);
    // clang-format on
}
// What the page's script forwards, but for keys: the wheel (its deltaY and deltaMode), a
// pointer down, moved or up (its id; the first of a gesture clears the rest), "whole" (Whole
// tree, a double click, the right button), "step" (the browser's Back or Forward went to that
// step of the history), "save" (Save PNG, F12), "look" (F9, Monitor: `on` the monitor's look),
// "shade" (`on`: views shaded), "attractor" (Tree itself: `on` views of it) and "palette"
// (`name`: the palette shaded views are toned in). Places are shares of the screen's box, from
// its top left; width and height the box in device pixels, as the event came.
struct page_event {
    std::string what;
    double x = 0, y = 0, delta_y = 0;
    int delta_mode = 0, width = 0, height = 0, id = 0;
    std::uint64_t step = 0;
    bool on = false;
    std::string name;
};
bool web_next_event(page_event& event) {
    char what[16] = {}, name[16] = {};
    double values[9] = {};
    // clang-format off
    const int got = MAIN_THREAD_EM_ASM_INT(
        {
            const events = Module.fractalTreeEvents;
            if (!events || !events.length) return 0;
            const next = events.shift();
            stringToUTF8(next.what, $0, 16);
            stringToUTF8(next.name || "", $2, 16);
            HEAPF64.set([next.x || 0, next.y || 0, next.deltaY || 0, next.deltaMode || 0, next.width || 0, next.height || 0, next.id || 0, next.step || 0, next.on ? 1 : 0], $1 >> 3);
            return 1;
        },
        what, values, name);
    // clang-format on
    if (!got) return false;
    event.what = what;
    event.name = name;
    event.x = values[0];
    event.y = values[1];
    event.delta_y = values[2];
    event.delta_mode = static_cast<int>(values[3]);
    event.width = std::clamp(static_cast<int>(values[4]), 1, most_view_pixels);
    event.height = std::clamp(static_cast<int>(values[5]), 1, most_view_pixels);
    event.id = static_cast<int>(values[6]);
    event.step = values[7] > 0 ? static_cast<std::uint64_t>(values[7]) : 0;
    event.on = values[8] != 0;
    return true;
}
// Paints a picture of width x height RGBA pixels on the canvas, at that size (a view at the
// device's own pixels, or the screen in the monitor's look with the help over it), or gives the
// canvas back its 640 x 350 (width 0). The page draws no look over such a picture.
void web_paint_picture(const std::uint8_t* rgba, int width, int height, bool view) {
    // clang-format off
    MAIN_THREAD_EM_ASM(
        {
            // "Whole tree" shows while a view does: the program says which is painted.
            document.getElementById('whole').hidden = $3 === 0;
            if (Module.fractalTreeViewShown) Module.fractalTreeViewShown($1 !== 0);
            const canvas = document.getElementById('screen');
            if ($1 === 0) {
                canvas.width = 640;
                canvas.height = 350;
                return;
            }
            if (canvas.width !== $1 || canvas.height !== $2) {
                canvas.width = $1;
                canvas.height = $2;
            }
            const pixels = new ImageData(new Uint8ClampedArray(HEAPU8.slice($0, $0 + $1 * $2 * 4)), $1, $2);
            canvas.getContext('2d').putImageData(pixels, 0, 0);
        },
        rgba, width, height, view ? 1 : 0);
    // clang-format on
}

// The screen's box on the page in device pixels (0 x 0 where it has none).
std::pair<int, int> screen_box_size() {
    // clang-format off
    const int width = MAIN_THREAD_EM_ASM_INT({
        const box = document.getElementById('screen').getBoundingClientRect();
        return Math.round(box.width * (window.devicePixelRatio || 1));
    });
    // clang-format on
    // clang-format off
    const int height = MAIN_THREAD_EM_ASM_INT({
        const box = document.getElementById('screen').getBoundingClientRect();
        return Math.round(box.height * (window.devicePixelRatio || 1));
    });
    // clang-format on
    return {width, height};
}

// The bytes the program may still take, where `wanted` are about to be: the heap is grown to
// hold them first where the browser allows (a growth refused in the middle of an allocation
// would end the program).
std::uint64_t heap_room(std::uint64_t wanted) {
    const std::uint64_t top = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // Of the bytes free inside the heap, those of its top chunk alone: the chunks freed below
    // it may lie apart, and one large allocation could use none of them.
    const std::uint64_t free_inside = static_cast<std::uint64_t>(mallinfo().keepcost);
    const std::uint64_t most = emscripten_get_heap_max();
    if (top + wanted > emscripten_get_heap_size())
        emscripten_resize_heap(static_cast<std::size_t>(std::min(top + wanted, most)));
    const std::uint64_t size = emscripten_get_heap_size();
    return (size > top ? size - top : 0) + free_inside;
}

// Words for the page's status line and message (a view it has no memory for).
void web_say(const char* words) {
    // clang-format off
    MAIN_THREAD_EM_ASM({ if (Module.fractalTreeSay) Module.fractalTreeSay(UTF8ToString($0)); }, words);
    // clang-format on
}

// Whether the keys typed go to the program (the page may have given them to a button).
bool web_has_keyboard() {
    // clang-format off
    return MAIN_THREAD_EM_ASM_INT({ return Module.fractalTreeHasKeyboard ? (Module.fractalTreeHasKeyboard() ? 1 : 0) : 1; });
    // clang-format on
}

// A key by the name the browser gives it (KeyboardEvent.key): its character, Enter, Backspace,
// Esc, or another key; nothing for a key that is no key alone.
std::optional<key_event> key_event_named(std::string_view name) {
    if (name == "F1") return key_event{key_kind::other, 0, arrow_key::none, 1};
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
    for (std::string_view alone : {"Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock", "NumLock", "ScrollLock",
                                   "Fn", "OS", "Dead", "Unidentified", "Process", "Compose"})
        if (name == alone) return std::nullopt;
    const arrow_key arrow = name == "ArrowLeft"    ? arrow_key::left
                            : name == "ArrowRight" ? arrow_key::right
                            : name == "ArrowUp"    ? arrow_key::up
                            : name == "ArrowDown"  ? arrow_key::down
                                                   : arrow_key::none;
    return key_event{key_kind::other, 0, arrow};
}

// What the page's Save PNG and F12 keep: what the session handed the page last, as the one
// output function takes it (output/keep_picture.h). The screen is the page's copy, written and
// read on the browser's main thread only (by web_paint, and by the exports below), so that a
// save never reads the screen while the run changes it, and it outlives the run.
struct page_picture {
    screen_pixels screen{};
    std::atomic<int> save_scale{0};
    std::atomic<screen_look> look{screen_look::sharp};  // as the page shows the screen (its Look button switches it)
    // The view shown in place of the screen (its marks as they stood) and how it is toned, and
    // the run's recipe: set by the run's thread, read by a save on the main thread, under the lock.
    std::mutex lock;
    std::optional<view_source> view;
    shading tone;
    picture_recipe recipe;
    std::vector<std::uint8_t> encoded;
};
page_picture& shown_on_page() {
    static page_picture kept;
    return kept;
}

void web_paint(const std::uint8_t* rgba, const std::uint8_t* screen_rows, int top, int rows) {
    // clang-format off
    MAIN_THREAD_EM_ASM(
        {
            // (No comma outside brackets: the macro would take it for its own.)
            const width = 640;
            HEAPU8.copyWithin($4 + $2 * width, $1, $1 + $3 * width);
            const pixels = new ImageData(new Uint8ClampedArray(HEAPU8.slice($0, $0 + $3 * width * 4)), width, $3);
            document.getElementById('screen').getContext('2d').putImageData(pixels, 0, $2);
            if (Module.fractalTreeScreenChanged) Module.fractalTreeScreenChanged();
        },
        rgba, screen_rows, top, rows, shown_on_page().screen.data());
    // clang-format on
}
static_assert(screen_width == 640, "web_paint's width");

#if !defined(__EMSCRIPTEN_PTHREADS__)
// The browser's turn and straight back: a message the page posts to itself comes back once the
// browser has painted and handled its input, where a timer of 0 ms that a timer started waits
// at least 4 ms, a tenth of the drawing's time at its pace of polls.
// clang-format off
EM_ASYNC_JS(void, web_take_turn, (), {
    const channel = Module.fractalTreeTurn || (Module.fractalTreeTurn = new MessageChannel());
    await new Promise(resolve => {
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(0);
    });
});
// clang-format on
#endif

// Waits up to `ms` milliseconds: the build with threads blocks its own thread; the one without
// hands the browser its turn.
void pause_for(double ms) {
#if defined(__EMSCRIPTEN_PTHREADS__)
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<std::int64_t>(ms * 1000)));
#else
    if (ms < 1)
        web_take_turn();
    else
        emscripten_sleep(static_cast<unsigned>(ms));
#endif
}

// The help over the picture (F1 or ?): the page's keys and gestures, as it and its script take
// them (web/index.html).
constexpr std::string_view help_text[] = {
    "Keys and gestures",
    "",
    "+ or =, wheel up,    closer (the wheel, a pinch: about",
    "  a pinch out          the pointer, the fingers)",
    "-, wheel down        farther",
    "arrows, a drag       look aside",
    "Backspace, Back      the view before",
    "A                    the run's points or the tree itself",
    "                       (Tree itself)",
    "Esc, right click,    the whole screen again (Whole tree)",
    "  double click",
    "F9                   the monitor's look or sharp (Monitor)",
    "F12                  a picture of what is shown (Save PNG)",
    "V, once drawn        a video zooming through the views",
    "                       stopped at (Video)",
    "F1 or ?              this help; again, or any key, takes",
    "                       it away",
    "",
    "In a view other keys do nothing;",
    "on the screen a key ends the run.",
};

class page final : public backend {
public:
    page(int save_scale, screen_look look, view_memory_need need) : need_(need) {
        shown_on_page().save_scale = save_scale;
        shown_on_page().look = look;
    }

    void stage_changed(stage now) override {
        switch (now) {
            case stage::dialogue: web_stage("reply"); break;
            case stage::drawing: web_stage("drawing"); break;
            case stage::waiting_for_key: web_stage("key"); break;
            case stage::ended: web_stage("ended"); break;
        }
    }

    void show_title(std::string_view title) override { web_title(std::string(title).c_str()); }

    bool has_keyboard() const override { return web_has_keyboard(); }

    void present(const screen_frame& frame) override {
        row_band changed = frame.changed;
        // Back from a view: the canvas at the screen's size again, painted whole.
        if (view_shown_) {
            view_shown_.reset();
            keep_view(std::nullopt, {});
            web_paint_picture(nullptr, 0, 0, false);
            changed = row_band::whole();
        }
        shown_ = frame.shown;
        paint_screen(frame.screen, changed);
    }

    // A view, at the canvas's own size: lit pixels in the colour on black, or shaded.
    void present_view(std::shared_ptr<const view_marks> shown, short colour, const shading& tone) override {
        const view picture = pictured_view(*shown, tone);
        const view_source source{std::move(shown), colour};
        keep_view(source, tone);
        view_source_ = source;
        view_tone_ = tone;
        view_shown_ = picture;
        paint_view();
    }

    // A key (A) or the page's button switched the views: its button follows.
    void show_tree_itself(bool shown) override {
        // clang-format off
        MAIN_THREAD_EM_ASM({ if (Module.fractalTreeAttractor) Module.fractalTreeAttractor($0 !== 0); }, shown ? 1 : 0);
        // clang-format on
    }

    void show_help(bool shown) override {
        help_shown_ = shown;
        if (view_shown_)
            paint_view();
        else
            paint_screen(shown_on_page_screen_, row_band::whole());
    }

    // The address follows the picture: its replies once the drawing has begun (and the view
    // asked for, until the first step is made)...
    void show_recipe(const picture_recipe& recipe) override { follow(recipe, -1, false); }
    // ...and each step of the session's history is an entry of the browser's: a step made is
    // a new entry, a step walked to (Backspace, the keys, or where the browser's Back went)
    // the entry the browser goes to.
    void show_step(const picture_recipe& recipe, std::uint64_t number, bool made) override {
        follow(recipe, static_cast<double>(number), made);
    }

    // The link the session says names what is shown: the page shares it (its share sheet, or
    // the clipboard).
    void share(const picture_recipe& recipe) override {
        const std::string replies = replies_text(recipe);
        const std::string view = recipe.shown ? rect_text(recipe.shown->rect) : std::string();
        // clang-format off
        MAIN_THREAD_EM_ASM({ if (Module.fractalTreeShare) Module.fractalTreeShare(UTF8ToString($0), UTF8ToString($1)); },
                           replies.c_str(), view.c_str());
        // clang-format on
    }

    // The page numbers its pictures (the numbers go on after Again in the same tab), and
    // downloads them.
    std::optional<std::string> next_picture_name() override {
        char name[64] = {};
        // clang-format off
        MAIN_THREAD_EM_ASM({ stringToUTF8(Module.fractalTreePictureName ? Module.fractalTreePictureName() : "fractal-tree.png", $0, $1); },
                           name, static_cast<int>(sizeof name));
        // clang-format on
        return std::string(name);
    }
    // The page records its canvas where the browser can (MediaRecorder), and numbers its videos
    // as its pictures; where it cannot, it names none, and the session says why.
    std::optional<std::string> next_video_name() override {
        char name[64] = {};
        // clang-format off
        MAIN_THREAD_EM_ASM({ stringToUTF8(Module.fractalTreeVideoName ? Module.fractalTreeVideoName() : "", $0, $1); },
                           name, static_cast<int>(sizeof name));
        // clang-format on
        if (name[0] == 0) return std::nullopt;
        return std::string(name);
    }
    void record_video(bool on, const std::string& name, int fps) override {
        // clang-format off
        MAIN_THREAD_EM_ASM({ if (Module.fractalTreeRecordVideo) Module.fractalTreeRecordVideo($0 !== 0, UTF8ToString($1), $2); },
                           on ? 1 : 0, name.c_str(), fps);
        // clang-format on
    }
    void keep_picture(const std::string& name, std::span<const std::uint8_t> png) override {
        // clang-format off
        MAIN_THREAD_EM_ASM({ if (Module.fractalTreeKeepPicture) Module.fractalTreeKeepPicture($0, $1, UTF8ToString($2)); },
                           png.data(), static_cast<int>(png.size()), name.c_str());
        // clang-format on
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
    void wait_for_events(std::chrono::milliseconds longest) override {
        const double until = emscripten_get_now() + static_cast<double>(longest.count());
        for (;;) {
            // Both, whichever came: an event and a key that came together are both taken.
            const bool gestured = take_events_of_page();
            if (take_keys() || gestured) return;
            const double left = until - emscripten_get_now();
            pause_for(std::clamp(left, 0.0, poll_interval_ms));
            if (left <= poll_interval_ms) break;
        }
        take_keys();
    }

private:
    // The replies of `recipe` as the address writes them: "14,1000".
    static std::string replies_text(const picture_recipe& recipe) {
        std::string replies;
        for (const std::int64_t reply : recipe.replies) replies += (replies.empty() ? "" : ",") + std::to_string(reply);
        return replies;
    }

    // The page's address for `recipe`, at step `number` of the history (-1: no step).
    static void follow(const picture_recipe& recipe, double number, bool made) {
        {
            const std::lock_guard<std::mutex> hold(shown_on_page().lock);
            shown_on_page().recipe = recipe;
        }
        const std::string replies = replies_text(recipe);
        const std::string view = recipe.shown ? rect_text(recipe.shown->rect) : std::string();
        // clang-format off
        MAIN_THREAD_EM_ASM({ if (Module.fractalTreeAddress) Module.fractalTreeAddress(UTF8ToString($0), UTF8ToString($1), $2, $3 !== 0); },
                           replies.c_str(), view.c_str(), number, made ? 1 : 0);
        // clang-format on
    }

    // The canvas is the screen's own 640 x 350: its picture rows are the screen's rows. The
    // page draws the monitor's look over it from the screen alone; with the help, the picture
    // stage draws both into one frame at the device's pixels, as the window does, and the
    // canvas shows that.
    void paint_screen(const screen_pixels& screen, row_band changed) {
        shown_on_page_screen_ = screen;
        picture_settings settings;
        if (help_shown_) settings.help = help_text;
        const auto box = help_shown_ && shown_on_page().look == screen_look::crt ? screen_box_size() : std::pair{0, 0};
        if (crt_strength(box.second) > 0) {
            settings.width = std::min(box.first, most_view_pixels);
            settings.height = std::min(box.second, most_view_pixels);
            settings.look = screen_look::crt;
            help_in_look_ = make_frame(screen_source{&shown_}, settings);
            web_paint_picture(help_in_look_.pixels.data(), help_in_look_.width, help_in_look_.height, false);
            return;
        }
        if (!help_in_look_.pixels.empty()) {
            help_in_look_ = {};
            web_paint_picture(nullptr, 0, 0, false);
            changed = row_band::whole();
        }
        const picture_rows rows = refresh_frame(screen_frame_, shown_, settings, changed);
        if (rows.first >= rows.end) return;
        web_paint(&screen_frame_.pixels[static_cast<std::size_t>(rows.first) * screen_width * 4],
                  screen.data() + static_cast<std::size_t>(rows.first) * screen_width, rows.first,
                  rows.end - rows.first);
    }

    void paint_view() {
        picture_settings settings{view_shown_->width, view_shown_->height, screen_look::sharp, view_tone_};
        if (help_shown_) settings.help = help_text;
        view_frame_ = make_frame(view_source_, settings);
        web_paint_picture(view_frame_.pixels.data(), view_shown_->width, view_shown_->height, true);
    }

    static void keep_view(std::optional<view_source> shown, const shading& tone) {
        const std::lock_guard<std::mutex> hold(shown_on_page().lock);
        shown_on_page().view = std::move(shown);
        shown_on_page().tone = tone;
    }

    std::optional<std::pair<int, int>> view_size() const override {
        const auto [width, height] = screen_box_size();
        if (width <= 0 || height <= 0) return std::nullopt;
        return fitted_to_memory(std::min(width, most_view_pixels), std::min(height, most_view_pixels));
    }

    // A view's size fitted to the memory the page can still have: the size asked for, or
    // smaller in the same proportions (the canvas stretches it to its box), or nothing, said on
    // the page, where even an eighth of it each way would not fit.
    std::optional<std::pair<int, int>> fitted_to_memory(int width, int height) const {
        const auto fitted = view_size_within(width, height, need_, heap_room(view_bytes(width, height, need_)));
        if (!fitted) {
            const std::uint64_t megabytes = view_bytes(width, height, need_) >> 20;
            const std::string words = "out of memory for a view of " + std::to_string(width) + "x" +
                                      std::to_string(height) + " (" + std::to_string(megabytes) +
                                      " MB): the picture stays as it is";
            web_say(words.c_str());
        }
        return fitted;
    }

    // Whether any event came.
    bool take_events_of_page() {
        page_event event;
        bool any = false;
        for (; web_next_event(event); any = true) take_event(event);
        return any;
    }

    void take_event(const page_event& event) {
        const std::string_view what = event.what;
        if (what == "wheel") {
            const double notches = browser_wheel_notches(event.delta_y, event.delta_mode);
            if (const auto zoom = wheel_zoom(notches, event.x, event.y, event.width, event.height)) report_view(*zoom);
        } else if (what == "down") {
            // The first finger (or the mouse) begins a new gesture: what an ended one left is gone.
            if (event.on) pointers_.clear();
            pointers_[event.id] = {event.x, event.y};
        } else if (what == "move") {
            move_pointer(event);
        } else if (what == "up") {
            pointers_.erase(event.id);
        } else if (what == "whole") {
            report_gesture({view_gesture::kind::whole});
        } else if (what == "step") {
            view_gesture step{view_gesture::kind::step};
            step.step = event.step;
            report_gesture(step);
        } else if (what == "save") {
            request_snapshot();
        } else if (what == "look") {
            report_look(event.on ? screen_look::crt : screen_look::sharp);
            // The help over the screen is drawn in the look it is shown in now.
            if (help_shown_ && !view_shown_) paint_screen(shown_on_page_screen_, row_band::whole());
        } else if (what == "shade") {
            shade(event.on);
        } else if (what == "attractor") {
            report_attractor(event.on);
        } else if (what == "palette") {
            // A name only: the page reads no palette's file.
            if (is_palette_name(event.name)) report_palette(named_palette(event.name));
        } else if (what == "share") {
            request_share();
        } else if (what == "video") {
            request_video();
        }
    }

    // One finger (or the mouse) down pans; two pinch.
    void move_pointer(const page_event& event) {
        const auto moved = pointers_.find(event.id);
        if (moved == pointers_.end()) return;
        const area_point before = moved->second, now{event.x, event.y};
        moved->second = now;
        if (pointers_.size() == 1 && (now.x != before.x || now.y != before.y)) {
            report_view({view_gesture::kind::pan, now.x - before.x, now.y - before.y, 1, event.width, event.height});
        } else if (pointers_.size() == 2) {
            const area_point other = std::next(pointers_.begin()) == moved ? pointers_.begin()->second
                                                                           : std::next(pointers_.begin())->second;
            if (const auto pinch = pinch_step(before, now, other, event.width, event.height)) report_view(*pinch);
        }
    }

    // A gesture that makes a view at its picture area's size, fitted to the memory the page
    // has (the report queue adds a run of zooms and pans up into one).
    void report_view(view_gesture gesture) {
        const auto fitted = fitted_to_memory(gesture.width, gesture.height);
        if (!fitted) {
            report_note("out of memory for the view");
            return;
        }
        std::tie(gesture.width, gesture.height) = *fitted;
        report_gesture(gesture);
    }

    // Views shaded, or lit and unlit: a shaded view's samples take more memory, so the view
    // shown is first made as small as they need, where they do not fit at its size.
    void shade(bool shaded) {
        const view_memory_need before = need_;
        need_.shaded = shaded;
        if (view_shown_) {
            const auto fitted = fitted_to_memory(view_shown_->width, view_shown_->height);
            if (!fitted) {
                need_ = before;
                report_note("out of memory for the view");
                // clang-format off
                MAIN_THREAD_EM_ASM({ if (Module.fractalTreeShaded) Module.fractalTreeShaded($0 !== 0); }, before.shaded ? 1 : 0);
                // clang-format on
                return;
            }
            if (*fitted != std::pair{view_shown_->width, view_shown_->height})
                report_gesture({view_gesture::kind::resize, 0, 0, 1, fitted->first, fitted->second});
        }
        report_shade(shaded);
    }

    // Whether any key came. While a view is shown the keys that move about it are gestures.
    bool take_keys() {
        char name[32];
        bool any = false;
        for (; web_next_key(name, sizeof name); any = true) {
            const auto key = key_event_named(name);
            if (!key) continue;
            if (const auto looking =
                    view_shown_ ? view_key(*key, view_shown_->width, view_shown_->height) : std::nullopt)
                report_gesture(*looking);
            else
                report_key(*key);
        }
        return any;
    }

    view_memory_need need_;               // a view's, as views are shaded now
    std::map<int, area_point> pointers_;  // the pointers down on the screen, where they are
    double last_progress_ = 0;
    std::optional<view> view_shown_;        // the view shown in place of the screen, if any
    rgba_frame screen_frame_, view_frame_;  // the picture stage's frames, as painted
    rgba_frame help_in_look_;               // the screen in the look with the help, while shown so
    // What they were made of: the screen as shown (with the cursor) and itself, and the view.
    screen_pixels shown_{}, shown_on_page_screen_{};
    view_source view_source_;
    shading view_tone_;
    bool help_shown_ = false;  // the help over the picture
};

made_backend make_page(const backend_request& request) {
    const screen_look look =
        look_named(request.options.text(option_id::look).value_or("sharp")).value_or(screen_look::sharp);
    const view_memory_need need{request.options.given(option_id::shade),
                                std::max(1, static_cast<int>(request.options.number(option_id::oversample))),
                                usable_cores()};
    return {std::make_unique<page>(static_cast<int>(request.options.number(option_id::save_scale)), look, need),
            std::nullopt};
}

}  // namespace

const backend_entry web_backend = {web_description, nullptr, make_page};

}  // namespace platform

// What the page asks of the program on the browser's main thread, for its Save PNG button and
// F12 once the run has ended (before, the session saves): the screen as the page shows it as a PNG (at --save-scale, if given, as
// --save writes it), whose length this returns and whose bytes are then at
// fractal_tree_png_bytes().
// Where the page writes the download's name before it asks for the picture (a plain buffer:
// a call with a string would need the stack of a program that may be waiting mid-call).
extern "C" EMSCRIPTEN_KEEPALIVE char* fractal_tree_png_name() {
    static char name[64];
    return name;
}

// What is shown is saved: the view at its device pixels while one is, the screen otherwise;
// the picture says how it was made, with `name`, the download's own.
extern "C" EMSCRIPTEN_KEEPALIVE int fractal_tree_png_encode(const char* name) {
    platform::page_picture& page = platform::shown_on_page();
    platform::picture_to_keep picture{platform::screen_source{&page.screen}, {}, {}};
    {
        const std::lock_guard<std::mutex> hold(page.lock);
        if (page.view) picture.source = *page.view;
        picture.made = page.recipe;
        picture.settings.tone = page.tone;
    }
    const platform::picture_settings size =
        platform::screen_kept_at(platform::picture_scale_for_people(page.save_scale), page.look.load());
    picture.settings.width = size.width;
    picture.settings.height = size.height;
    picture.settings.look = size.look;
    // Before the drawing the page has no recipe, and its picture says nothing of one.
    picture.says_how = !picture.made.replies.empty();
    page.encoded = platform::encode_picture(picture, name);
    return static_cast<int>(page.encoded.size());
}

// The monitor's look on the page, asked for on the browser's main thread. The page switches
// it (1: the monitor's look, 0: sharp), and its pictures follow.
extern "C" EMSCRIPTEN_KEEPALIVE void fractal_tree_set_look(int crt) {
    platform::shown_on_page().look = crt ? platform::screen_look::crt : platform::screen_look::sharp;
}
// The look's strength for a picture `height` device pixels high (0: the exact pixels).
extern "C" EMSCRIPTEN_KEEPALIVE double fractal_tree_look_strength(int height) { return platform::crt_strength(height); }
// Its shaders for WebGL2, written from the look's table: the vertex shader (0) and the
// fragment shader (1).
extern "C" EMSCRIPTEN_KEEPALIVE const char* fractal_tree_look_shader(int which) {
    static const std::string vertex = platform::picture_vertex_shader("#version 300 es");
    static const std::string fragment = platform::crt_fragment_shader("#version 300 es");
    return which ? fragment.c_str() : vertex.c_str();
}
// The screen shown now in light and its glow (crt.h's light_of): 642 x 352 red, green and blue
// floats each, the glow's after the light's.
extern "C" EMSCRIPTEN_KEEPALIVE const float* fractal_tree_look_light() {
    static std::vector<float> both;
    const platform::look_light look =
        platform::look_light_of(platform::shown_on_page().screen, {0, 0, platform::screen_look::crt, {}});
    both = look.light->lit;
    both.insert(both.end(), look.light->glow.begin(), look.light->glow.end());
    return both.data();
}
// Where there is no WebGL2: the picture stage's frame with the look, width x height RGBA.
extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* fractal_tree_look_picture(int width, int height) {
    static platform::rgba_frame frame;
    frame = platform::make_frame(platform::screen_source{&platform::shown_on_page().screen},
                                 {width, height, platform::screen_look::crt, {}});
    return frame.pixels.data();
}

extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* fractal_tree_png_bytes() {
    return platform::shown_on_page().encoded.data();
}
