#include "engine/engine.h"

#include <algorithm>
#include <new>
#include <optional>

#include "engine/hue_sink.h"
#include "engine/parallel_run.h"
#include "engine/screen_sink.h"
#include "engine/view_sink.h"
#include "engine/walk.h"

namespace engine {

engine_report draw_in_parallel(const walk_start& start, std::uint32_t count, const engine_settings& settings,
                               const platform::drawing_part& where) {
    engine_report report;
    report.end = start.point;
    if (count == 0) return report;
    // Where the run's own tables cannot be had (memory is short), the drawing is serial.
    std::optional<screen_sink> screen;
    std::optional<parallel_run<screen_sink>> run;
    try {
        screen.emplace(count, where);
        run.emplace(count, start, *screen, settings);
    } catch (const std::bad_alloc&) {
        report.end = walk_to_screen(start, count);
        report.serial_fallback = true;
        return report;
    }
    return run->run();
}

namespace {

// A hued view: on every core with the plain walk and the coordinate (hue_sink.h), or on this
// thread, in blocks, with the turns between them.
void walk_hued_view(const walk_table& table, std::uint32_t state, std::uint32_t count, platform::view_marks& marks,
                    const platform::view_walk& how, const engine_settings& settings) {
    const platform::view_mapping mapping(marks.shown());
    const walk_start start{table, {0.0f, 0.0f}, state};
    if (count >= parallel_threshold) {
        std::uint64_t held = 0;
        const view_plot plot{mapping, marks, how, held};
        hue_sink sink(plot, state);
        engine_settings unheld = settings;
        unheld.held_back = 0;
        std::optional<parallel_run<hue_sink>> run;
        try {
            run.emplace(count, start, sink, unheld);
        } catch (const std::bad_alloc&) {}
        if (run) {
            run->run();
            return;
        }
    }
    bool first = true;
    hue_sink::walk_hued_view(start, count, mapping, marks, [&] {
        if (how.given_up()) return true;
        const bool turned_away = !first && how.turn && !how.turn();
        first = false;
        return turned_away;
    });
}

}  // namespace

void walk_view(const walk_table& table, std::uint32_t state, std::uint32_t count, platform::view_marks& marks,
               const platform::view_walk& how, const engine_settings& settings) {
    if (marks.hued()) {
        walk_hued_view(table, state, count, marks, how, settings);
        return;
    }
    const platform::view_mapping mapping(marks.shown());
    if (count >= parallel_threshold) {
        // On every core, through the lanes, as the drawing went; where memory is short for the
        // run's own tables, on this thread.
        std::uint64_t held = 0;  // the held-back points, and a walk done again, count here
        const view_plot plot{mapping, marks, how, held};
        view_sink sink(plot, settings);
        std::optional<parallel_run<view_sink>> run;
        try {
            run.emplace(count, walk_start{table, {0.0f, 0.0f}, state}, sink, settings);
        } catch (const std::bad_alloc&) {}
        if (run) {
            run->run();
            return;
        }
    }
    // Shared, too: a display may read the marks as they fill in. In blocks, with the turns
    // between them.
    walk_point point{0.0f, 0.0f};
    for (std::uint64_t left = count; left > 0 && !how.given_up();) {
        const std::uint64_t block = std::min<std::uint64_t>(left, steps_between_publishing);
        std::uint64_t held = 0;
        point = walk(table, point, state, block, [&](walk_point p) {
            const std::int64_t index = mapping.pixel_of(p.x, p.y);
            held += index >= 0;
            marks.add_shared(index);
        });
        marks.add_points_held(held);
        left -= block;
        if (left > 0 && how.turn && !how.turn()) break;
    }
}

walk_point draw_fast_serial(const walk_start& start, std::uint32_t count) { return walk_to_screen(start, count); }

}  // namespace engine
