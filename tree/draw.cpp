#include "tree/draw.h"

#include "platform/graphics.h"
#include "platform/pace.h"
#include "platform/random.h"
#include "tree/engine.h"
#include "tree/file_scope.h"
#include "tree/step_extended.h"
#include "tree/table.h"

namespace tree {

void image_draw(std::int64_t color, std::int64_t iter) {
    file_scope::x = 0;
    file_scope::y = 0;
    platform::_setcolor(color);
    const std::uint32_t count = iteration_count(iter);
    if (platform::drawing_in_parts()) draw_in_parts(count);
    // Long runs go to all cores; the picture is the same.
    else if (count >= parallel_threshold) draw_in_parallel(count);
    else draw_serial(count);
}

void draw_in_parts(std::uint32_t count) {
    platform::drawing_starts(count);
    std::uint64_t done = 0;
    while (done < count) {
        const std::uint64_t stop = platform::next_drawing_stop(done, count);
        // Each part goes on from the point and the generator where the one before left them,
        // so the parts together plot what one run plots, in the same order.
        const auto part = static_cast<std::uint32_t>(stop - done);
        if (part >= parallel_threshold) draw_in_parallel(part);
        else draw_serial(part);
        done = stop;
        platform::drawing_stopped(done, count);
    }
    file_scope::i = count + 1;  // as the one loop leaves it
}

void draw_serial(std::uint32_t count) {
    using namespace file_scope;
    const std::int64_t color = platform::_getcolor();
    // Tested as i - 1 < count rather than i <= count, so that a count of 2^32 - 1 ends
    // instead of wrapping i around forever.
    for (i = 1; i - 1 < count; ++i) {
        j = static_cast<std::int16_t>(platform::rand());
        k = static_cast<std::int16_t>(pick_map(j));
        newx = next_x(k, x, y);
        y = next_y(k, x, y);
        x = newx;
        const std::int16_t px = logical_x(x);
        const std::int16_t py = logical_y(y);
        if (in_plotting_window(px, py)) plots(px, py, color);
    }
}

// The parameters hide the file-scope x and y, which live in their own namespace.
void plots(std::int16_t x, std::int16_t y, std::int64_t /*color: already the drawing colour*/) {
    platform::_setpixel(plot_column(x), plot_row(y));
}

}  // namespace tree
