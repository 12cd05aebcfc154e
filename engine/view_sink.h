#pragma once
// A view's marks as a run's sink (parallel_run.h): lit bits, or counts.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/engine.h"
#include "engine/step_double.h"
#include "engine/walk.h"
#include "engine/walk_side_by_side.h"
#include "platform/view/view.h"

namespace engine {

// A view's steps cost more than the screen's, and a view given up must stop at once: its
// blocks are shorter.
constexpr std::uint64_t view_steps_between_looks = 1u << 14;

// Adds each point to a view's marks, which the workers share (and counts those in the view).
struct view_adder {
    const view_plot* view;
    void operator()(walk_point p) const { view->add(view->mapping.pixel_of(p.x, p.y)); }
};

// A view's marks, which the workers share: a plain view's bits go straight to them; a shaded
// view's counts through each worker's batch (count_batch), in a byte a pixel of its own where
// that is affordable. Shown as they fill in by whoever asked for them, on their own thread.
class view_sink {
public:
    static constexpr std::uint64_t block_steps = view_steps_between_looks;

    view_sink(const view_plot& view, const engine_settings& settings) : view_(view), settings_(settings) {}

    // Decided before any worker starts, which reads it.
    void prepare(unsigned threads) {
        own_counts_ = view_.marks.counted() && view_.marks.pixels() <= settings_.most_own_counted &&
                      std::uint64_t{threads} * view_.marks.pixels() <= settings_.own_counts;
    }
    void begin() {}
    void end(bool /*stopped*/) {}
    bool given_up() const { return view_.how.given_up(); }

    class worker {
    public:
        explicit worker(const view_sink& sink)
            : batch_(sink.view_.marks, sink.own_counts_), plot_{sink.view_.mapping,
                                                                sink.view_.marks,
                                                                sink.view_.how,
                                                                held_,
                                                                counted(sink) ? &batch_ : nullptr,
                                                                counted(sink) ? batch_.own_counts() : nullptr} {}
        void walk_group(const walk_table& table, walk_point (&points)[walk_lanes], std::uint32_t (&states)[walk_lanes],
                        std::uint64_t steps, std::uint32_t walks) {
            if (walks == walk_lanes) {
                walk_side_by_side_view(table, points, states, steps, plot_);
                return;
            }
            // A shaded view counts every point: the lanes that repeat a walk may not add it
            // again, so a last group of fewer chunks walks them one by one.
            for (std::uint32_t lane = 0; lane < walks; ++lane)
                points[lane] = walk_one(table, points[lane], states[lane], steps);
        }
        walk_point walk_one(const walk_table& table, walk_point point, std::uint32_t& state, std::uint64_t steps) {
            return walk(table, point, state, steps, view_adder{&plot_});
        }
        void publish(std::uint64_t walked) {
            walked_since_ += walked;
            batch_.send_some(std::exchange(walked_since_, 0));
            plot_.marks.add_points_held(std::exchange(held_, 0));
        }
        // All of this worker's points are in before it says it is done.
        void finish() {
            batch_.send();
            plot_.marks.add_points_held(std::exchange(held_, 0));
        }

    private:
        static bool counted(const view_sink& sink) { return sink.view_.marks.counted(); }
        platform::count_batch batch_;  // the points on their way to the marks
        std::uint64_t held_ = 0;       // the points in the view since the worker last published
        const view_plot plot_;
        std::uint64_t walked_since_ = 0;  // points since the batch last went out
    };

    // A view no longer wanted stops the workers; on the only thread, between blocks, the
    // display takes its turn.
    bool look(std::uint64_t done, bool on_this_thread) {
        if (view_.how.given_up()) return true;
        if (view_.how.walked) view_.how.walked(done);
        return on_this_thread && view_.how.turn && !view_.how.turn();
    }
    void walked() {}

    int index_of(const walk_table&, walk_point p) const { return static_cast<int>(view_.mapping.pixel_of(p.x, p.y)); }
    // In the view as often as it comes (a shaded view counts them).
    void commit(int index) { view_.add(index); }
    void committed() { view_.marks.add_points_held(std::exchange(view_.held, 0)); }
    // The view again on this thread alone, in blocks, until it is given up.
    template <typename Stopping>
    walk_point walk_again(const walk_start& start, std::uint32_t count, Stopping stopping) {
        view_.marks.clear();
        view_.held = 0;  // the held-back points committed before a walk was found wrong
        std::uint32_t state = start.state;
        walk_point point = start.point;
        for (std::uint64_t left = count; left > 0 && !stopping();) {
            const std::uint64_t block = std::min<std::uint64_t>(left, block_steps * walk_lanes);
            point = walk(start.table, point, state, block, view_adder{&view_});
            view_.marks.add_points_held(std::exchange(view_.held, 0));
            left -= block;
        }
        return point;
    }

private:
    const view_plot& view_;
    const engine_settings settings_;
    bool own_counts_ = false;  // a shaded view's workers count in bytes of their own
};

}  // namespace engine
