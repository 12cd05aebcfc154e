#pragma once
// A hued view's marks as a run's sink (parallel_run.h): each point counted with its colour
// coordinate (hue.h). The vector lanes carry no coordinate, so the workers walk their chunks
// one by one with the plain walk; a chunk's coordinate is found from its generator's state.
//
// The run holds no steps back (its engine_settings' held_back is 0): a held-back point would
// need its coordinate too. A chunk whose start differs from the end of the one before is then
// not mended but the whole view walked again on one thread, which the warm-up makes as rare as
// a walk that has not converged.
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "engine/engine.h"
#include "engine/hue.h"
#include "engine/step_double.h"
#include "engine/view_sink.h"
#include "engine/walk_side_by_side.h"
#include "platform/view/view.h"

namespace engine {

class hue_sink {
public:
    static constexpr std::uint64_t block_steps = view_steps_between_looks;

    // `start`: the generator's state where the run starts (its coordinate 0).
    hue_sink(const view_plot& view, std::uint32_t start) : view_(view), start_(start) {}

    void prepare(unsigned /*threads*/) {}
    void begin() {}
    void end(bool /*stopped*/) {}
    bool given_up() const { return view_.how.given_up(); }

    class worker {
    public:
        explicit worker(const hue_sink& sink) : sink_(sink), batch_(sink.view_.marks) {}
        void walk_group(const walk_table& table, walk_point (&points)[walk_lanes], std::uint32_t (&states)[walk_lanes],
                        std::uint64_t steps, std::uint32_t walks) {
            for (std::uint32_t lane = 0; lane < walks; ++lane)
                points[lane] = walk_one(table, points[lane], states[lane], steps);
        }
        walk_point walk_one(const walk_table& table, walk_point point, std::uint32_t& state, std::uint64_t steps) {
            // A walk goes on where its last block ended; a chunk's first block finds its coordinate.
            auto kept = std::find_if(kept_.begin(), kept_.end(),
                                     [&](const walk_hue& each) { return each.set && each.state == state; });
            if (kept == kept_.end()) {
                kept = kept_.begin() + static_cast<std::ptrdiff_t>(next_kept_++ % kept_.size());
                *kept = {state, hue_at(table, sink_.start_, state), true};
            }
            const platform::view_mapping& mapping = sink_.view_.mapping;
            point = walk_hued(table, point, state, kept->hue, steps, [&](walk_point p, double hue) {
                const std::int64_t index = mapping.pixel_of(p.x, p.y);
                held_ += index >= 0;
                batch_.add(index, hue);
            });
            kept->state = state;
            return point;
        }
        void publish(std::uint64_t /*walked*/) {
            batch_.send();
            sink_.view_.marks.add_points_held(std::exchange(held_, 0));
        }
        void finish() { publish(0); }

    private:
        const hue_sink& sink_;
        platform::hue_batch batch_;
        std::uint64_t held_ = 0;  // the points in the view since the worker last published
        // The generator's state where each of its walks stands, with its coordinate there.
        struct walk_hue {
            std::uint32_t state;
            std::uint64_t hue;
            bool set;
        };
        std::array<walk_hue, walk_lanes> kept_{};
        std::size_t next_kept_ = 0;
    };

    bool look(std::uint64_t done, bool on_this_thread) {
        if (view_.how.given_up()) return true;
        if (view_.how.walked) view_.how.walked(done);
        return on_this_thread && view_.how.turn && !view_.how.turn();
    }
    void walked() {}

    // Nothing is held back.
    int index_of(const walk_table&, walk_point) const { return -1; }
    void commit(int) {}
    void committed() {}
    // The view again on this thread alone, from the start, in blocks, until it is given up.
    template <typename Stopping>
    walk_point walk_again(const walk_start& start, std::uint32_t count, Stopping stopping) {
        view_.marks.clear();
        return walk_hued_view(start, count, view_.mapping, view_.marks, stopping);
    }

    // `count` points from `start` (its coordinate 0) into hued `marks`, in blocks, `stopping`
    // asked between them.
    template <typename Stopping>
    static walk_point walk_hued_view(const walk_start& start, std::uint32_t count,
                                     const platform::view_mapping& mapping, platform::view_marks& marks,
                                     Stopping stopping) {
        platform::hue_batch batch(marks);
        std::uint32_t state = start.state;
        std::uint64_t hue = 0;
        walk_point point = start.point;
        for (std::uint64_t left = count; left > 0 && !stopping();) {
            const std::uint64_t block = std::min<std::uint64_t>(left, steps_between_publishing);
            std::uint64_t held = 0;
            point = walk_hued(start.table, point, state, hue, block, [&](walk_point p, double c) {
                const std::int64_t index = mapping.pixel_of(p.x, p.y);
                held += index >= 0;
                batch.add(index, c);
            });
            batch.send();
            marks.add_points_held(held);
            left -= block;
        }
        return point;
    }

private:
    const view_plot& view_;
    const std::uint32_t start_;
};

}  // namespace engine
