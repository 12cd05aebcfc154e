// The drawing of a session: the loop over the parts of a drawing (a pace, a recording's
// frames) around the tree's own drawing of each part, and what a long drawing reports.
#include <chrono>
#include <new>

#include "platform/output/recording.h"
#include "platform/session/session.h"

namespace platform {

void session::draw(std::uint32_t count, const part_drawer& draw_part) {
    if (ending_) return;
    enter_stage(stage::drawing);
    const drawing_plan& plan = settings_.plan;
    if (!plan.in_parts()) {
        draw_part(count, {0, count});
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    for (std::uint64_t done = 0; done < count && !ending_;) {
        const std::uint64_t stop = next_drawing_stop(plan, done, count);
        draw_part(static_cast<std::uint32_t>(stop - done), {done, count});
        done = stop;
        if (recorder_) {
            // Frames at the pace's time when there is one; otherwise a fifth of a second apart.
            constexpr std::uint64_t unpaced_frame = 20;
            ++stops_recorded_;
            try {
                recorder_->add(screen_, plan.rate ? done * 100 / plan.rate : stops_recorded_ * unpaced_frame);
            } catch (const std::bad_alloc&) {
                // The drawing goes on; the recording is given up, and said so at the end.
                recorder_.reset();
                recording_lost_ = true;
            }
        }
        if (plan.rate) {
            // Due at done / rate seconds from the start; a drawing behind its pace goes straight on.
            const auto left = started + due_after(done, plan.rate) - std::chrono::steady_clock::now();
            if (left > left.zero()) wait(std::chrono::ceil<std::chrono::milliseconds>(left));
        }
        drawing_progress(done, count);
    }
}

void session::drawing_progress(std::uint64_t done, std::uint64_t total) {
    points_drawn_ = done;
    view_points_grew();
    percent_ = total ? static_cast<unsigned>(done * 100 / total) : 100;
    update_title();
    backend_->drawing_progress(done, total);
    heard_from_backend();
    look();
}

}  // namespace platform
