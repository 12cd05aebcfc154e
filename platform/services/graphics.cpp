/*
 * Passes each display call to the session current at that moment, so no drawing state is kept
 * here. Only _setvideomode decides anything itself: it turns away other modes before reaching the
 * session.
 */
#include "platform/services/graphics.h"

#include "platform/screen/text.h"
#include "platform/session/session.h"

namespace platform {

short _setvideomode(short mode) {
    if (mode != video_mode_ega_640x350) return 0;
    session::current().set_video_mode();
    return text_rows;
}

void _clearscreen(short /*area*/) { session::current().clear_screen(); }

short _setcolor(std::int64_t n) { return session::current().set_colour(n); }

short _getcolor() { return session::current().colour(); }

void _setpixel(int column, int row) { session::current().set_pixel(column, row); }

void set_pixels(std::span<const pixel_position> pixels) { session::current().set_pixels(pixels); }

const screen_pixels& screen() { return session::current().screen(); }

void put_screen(const screen_pixels& earlier) { session::current().put_screen(earlier); }

void draw_in_parts(std::uint32_t count, const part_drawer& draw) { session::current().draw(count, draw); }

void drawing_progress(std::uint64_t done, std::uint64_t total) { session::current().drawing_progress(done, total); }

// This is polled: nothing here interrupts a drawing, so a long one has to ask between stretches of
// its work.
bool drawing_cancelled() { return session::current().ending(); }

void set_view_walkers(view_walker points, view_walker tree_itself) {
    // Both walkers arrive by value, so they are moved on to spare a second copy of each function
    // object.
    session::current().set_view_walkers(std::move(points), std::move(tree_itself));
}

void begin_screen_update() { session::current().begin_update(); }
void end_screen_update() { session::current().end_update(); }

}  // namespace platform
