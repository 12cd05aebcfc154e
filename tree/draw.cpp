#include "tree/draw.h"

#include <algorithm>

#include "engine/attractor.h"
#include "engine/plotting_window.h"
#include "platform/services/graphics.h"
#include "platform/services/random.h"
#include "tree/file_scope.h"
#include "tree/table.h"

namespace tree {

namespace {

// Where the engine starts: the file-scope point and table, and the generator's state.
engine::walk_start current_start() { return {current_table(), {file_scope::x, file_scope::y}, platform::rand_state()}; }

// The one write of the file-scope state after the engine: what the serial loop leaves after
// `count` iterations from the generator state `initial_state`.
void finish_state(engine::walk_point end, std::uint32_t initial_state, std::uint32_t count) {
    using namespace file_scope;
    x = newx = end.x;
    y = end.y;
    i = count + 1;
    const std::uint32_t state = platform::rand_state_after(initial_state, count);
    platform::set_rand_state(state);
    j = static_cast<std::int16_t>(platform::rand_value(state));
    k = static_cast<std::int16_t>(pick_map(j));
}

}  // namespace

void image_draw(std::int64_t color, std::int64_t iter) {
    file_scope::x = 0;
    file_scope::y = 0;
    platform::_setcolor(color);
    const std::uint32_t count = iteration_count(iter);
    // For its views: the same points again, from the same start; and the tree itself.
    platform::set_view_walkers(
        [count, state = platform::rand_state(), table = current_table()](platform::view_marks& marks,
                                                                         const platform::view_walk& how) {
            engine::walk_view(table, state, static_cast<std::uint32_t>(std::min<std::uint64_t>(count, how.most)), marks,
                              how);
        },
        [table = current_table()](platform::view_marks& marks, const platform::view_walk& how) {
            engine::draw_attractor(table, marks, how);
        });
    // The platform cuts the count into parts where the run has a pace or records its growth;
    // each part goes on from the point and the generator where the one before left them. Long
    // parts go to all cores; the picture is the same.
    platform::draw_in_parts(count, [color](std::uint32_t part, const platform::drawing_part& where) {
        if (part >= engine::parallel_threshold)
            draw_in_parallel(part, {}, where);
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
        if (engine::in_plotting_window(px, py)) plots(px, py, color);
    }
}

engine::engine_report draw_in_parallel(std::uint32_t count, const engine::engine_settings& settings,
                                       const platform::drawing_part& where) {
    if (count == 0) {
        file_scope::i = 1;  // the loop's test fails at once and leaves everything else as it was
        return {};
    }
    const engine::walk_start start = current_start();
    const engine::engine_report report = engine::draw_in_parallel(start, count, settings, where);
    if (!report.stopped) finish_state(report.end, start.state, count);
    return report;
}

void draw_fast_serial(std::uint32_t count) {
    if (count == 0) {
        file_scope::i = 1;
        return;
    }
    const engine::walk_start start = current_start();
    finish_state(engine::draw_fast_serial(start, count), start.state, count);
}

// The parameters hide the file-scope x and y, which live in their own namespace. The pixel
// takes the drawing colour, which image_draw has made `color`.
void plots(std::int16_t x, std::int16_t y, std::int64_t /*color*/) {
    platform::_setpixel(engine::plot_column(x), engine::plot_row(y));
}

}  // namespace tree
