#include "tree/draw.h"

#include <algorithm>

#include "platform/services/graphics.h"
#include "platform/services/random.h"
#include "tree/engine.h"
#include "tree/file_scope.h"
#include "tree/step_double.h"
#include "tree/step_extended.h"
#include "tree/table.h"

namespace tree {

void image_draw(std::int64_t color, std::int64_t iter) {
    file_scope::x = 0;
    file_scope::y = 0;
    platform::_setcolor(color);
    const std::uint32_t count = iteration_count(iter);
    // The same points again, from the same start, for a view of them.
    platform::set_view_walker([count, state = platform::rand_state(),
                               table = current_table()](platform::view_marks& marks, const platform::view_walk& how) {
        walk_view(table, state, static_cast<std::uint32_t>(std::min<std::uint64_t>(count, how.most)), marks, how);
    });
    // The platform cuts the count into parts where the run has a pace or records its growth;
    // each part goes on from the point and the generator where the one before left them. Long
    // parts go to all cores; the picture is the same.
    platform::draw_in_parts(count, [color](std::uint32_t part, const platform::drawing_part& where) {
        if (part >= parallel_threshold)
            draw_in_parallel(part, color, {}, where);
        else
            draw_serial(part, color);
    });
    file_scope::i = count + 1;  // as the one loop leaves it
}

void draw_serial(std::uint32_t count, std::int64_t color) {
    using namespace file_scope;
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

// The parameters hide the file-scope x and y, which live in their own namespace. The pixel
// takes the drawing colour, which image_draw has made `color`.
void plots(std::int16_t x, std::int16_t y, std::int64_t /*color*/) { platform::_setpixel(plot_column(x), plot_row(y)); }

}  // namespace tree
