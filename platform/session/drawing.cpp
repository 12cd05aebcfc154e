#include "platform/session/drawing.h"

#include <new>
#include <utility>

#include "platform/output/recording.h"

namespace platform {

recorded_frames::recorded_frames() = default;
recorded_frames::recorded_frames(recorded_frames&&) noexcept = default;
recorded_frames& recorded_frames::operator=(recorded_frames&&) noexcept = default;
recorded_frames::~recorded_frames() = default;

drawing::drawing(drawing_plan plan, std::optional<int> record_scale, clock_reading now)
    : plan_(plan), record_scale_(record_scale), now_(std::move(now)) {
    start_picture();
}

drawing::~drawing() = default;

void drawing::start_picture() {
    frames_ = {};
    stops_recorded_ = 0;
    if (!record_scale_ || recording::unavailable()) return;
    try {
        frames_.frames = std::make_unique<recording>(*record_scale_);
    } catch (const std::bad_alloc&) {
        frames_.lost = true;
    }
}

void drawing::begin(std::uint64_t count) {
    started_ = now_();
    count_ = count;
    points_drawn_ = 0;
}

std::chrono::milliseconds drawing::after_part(const screen_pixels& screen, std::uint64_t done) {
    if (frames_.frames) {
        // Frames at the pace's time when there is one; otherwise a fifth of a second apart.
        constexpr std::uint64_t unpaced_frame = 20;
        ++stops_recorded_;
        try {
            frames_.frames->add(screen, plan_.rate ? done * 100 / plan_.rate : stops_recorded_ * unpaced_frame);
        } catch (const std::bad_alloc&) {
            // The drawing goes on; the recording is given up, and said so at the end.
            frames_.frames.reset();
            frames_.lost = true;
        }
    }
    if (!plan_.rate) return std::chrono::milliseconds(0);
    // Due at done / rate seconds from the start; a drawing behind its pace goes straight on.
    const auto left = started_ + due_after(done, plan_.rate) - now_();
    return left > left.zero() ? std::chrono::ceil<std::chrono::milliseconds>(left) : std::chrono::milliseconds(0);
}

void drawing::progress(std::uint64_t done, std::uint64_t total) {
    points_drawn_ = done;
    percent_ = total ? static_cast<unsigned>(done * 100 / total) : 100;
}

}  // namespace platform
