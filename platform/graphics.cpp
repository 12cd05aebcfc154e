/*
 * Drawing calls write colour numbers into the shared screen array, and the display hears of them
 * now and then, not at each pixel. A long drawing sets pixels, reports progress, and may bracket a
 * merge with begin and end to hold the display off meanwhile. The colour, the pixel count and the
 * part being drawn are kept here between calls.
 */
#include "platform/graphics.h"

#include "platform/backend.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "platform/title.h"

namespace platform {

screen_pixels screen{};

namespace {

short drawing_colour = 15;

// Counts pixels set, so that the backend gets a look at the clock only now and then.
unsigned pixels_since_look = 0;
bool update_open = false;
constexpr unsigned pixels_between_looks = 4096;

std::uint64_t part_before = 0, part_whole = 0;

}  // namespace

short _setvideomode(short mode) {
    if (mode != video_mode_ega_640x350) return 0;
    screen.fill(0);
    text_cursor_home();
    return text_rows;
}

void _clearscreen(short /*area*/) {
    screen.fill(0);
    text_cursor_home();
    screen_changed();
}

short _setcolor(std::int64_t n) {
    const short previous = drawing_colour;
    drawing_colour = static_cast<std::uint64_t>(n) > 15 ? 15 : static_cast<short>(n);
    return previous;
}

short _getcolor() { return drawing_colour; }

void _setpixel(int column, int row) {
    if (column < 0 || column >= screen_width || row < 0 || row >= screen_height) return;
    screen_at(column, row) = static_cast<std::uint8_t>(drawing_colour);
    // The count goes on rising during an open update, so the first pixel set after it closes may
    // trigger the look at once.
    if (++pixels_since_look >= pixels_between_looks && !update_open) {
        pixels_since_look = 0;
        drawing_in_progress();
    }
}

void drawing_progress(std::uint64_t done, std::uint64_t total) {
    // The part's own total gives way to the whole: with 300 before and 1000 whole, 50 of 100 is
    // shown as 350 of 1000, 35 percent.
    if (part_whole) {
        done += part_before;
        total = part_whole;
    }
    show_stage(run_stage::drawing, total ? static_cast<unsigned>(done * 100 / total) : 100);
    current_backend().drawing_progress(done, total);
    end_run_if_asked();
}

void set_drawing_part(std::uint64_t before, std::uint64_t whole) {
    part_before = before;
    part_whole = whole;
}

void begin_screen_update() { update_open = true; }
void end_screen_update() { update_open = false; }

screen_pixels screen_snapshot() { return screen; }

void restore_screen(const screen_pixels& snapshot) { screen = snapshot; }

}  // namespace platform
