#include "engine/screen_sink.h"

namespace engine {

walk_point walk_to_screen(const walk_start& start, std::uint32_t count) {
    std::uint32_t state = start.state;
    const walk_table table = start.table;  // a copy of its own, kept in registers
    pixel_batch batch;
    const walk_point end =
        walk(table, start.point, state, count, [&](walk_point point) { batch.add(window_index(table, point)); });
    batch.send();
    return end;
}

}  // namespace engine
