#pragma once
// The drawing of a run's picture, apart from the tree's own: its plan (a pace, stops for a
// recording's frames), the recording's frames, and its progress (the share drawn, and how many
// of the run's points there are so far, which a view made while drawing holds).
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/screen/screen.h"
#include "platform/session/clock.h"
#include "platform/session/pace.h"

namespace platform {

class recording;

// A recording's frames, taken at the end of a picture: nothing, or the frames, or the word that
// memory ran out for them (the drawing went on without).
struct recorded_frames {
    std::unique_ptr<recording> frames;
    bool lost = false;
    bool any() const { return frames || lost; }

    // Where the recording is whole (drawing.cpp).
    recorded_frames();
    recorded_frames(recorded_frames&&) noexcept;
    recorded_frames& operator=(recorded_frames&&) noexcept;
    ~recorded_frames();
};

class drawing {
public:
    // `record_scale`: a recording's, where the run records its growth; `now`: the time the
    // pace goes by.
    drawing(drawing_plan plan, std::optional<int> record_scale, clock_reading now = steady_clock_reading());
    ~drawing();
    drawing(const drawing&) = delete;
    drawing& operator=(const drawing&) = delete;

    const drawing_plan& plan() const { return plan_; }

    // A picture begins (the first, or the next with --again): a recording of its own.
    void start_picture();
    // The drawing of `count` iterations begins: its clock starts, nothing drawn yet.
    void begin(std::uint64_t count);
    std::uint64_t count() const { return count_; }
    // A part has ended at `done` iterations, the screen as it shows: its frame is recorded, and
    // this says how long the pace wants before the next part (zero: straight on).
    std::chrono::milliseconds after_part(const screen_pixels& screen, std::uint64_t done);

    // A long drawing has done `done` of `total`.
    void progress(std::uint64_t done, std::uint64_t total);
    std::optional<unsigned> percent() const { return percent_; }
    void forget_percent() { percent_.reset(); }
    // How many of the run's points have been drawn, as the progress said.
    std::uint64_t points_drawn() const { return points_drawn_; }

    bool records() const { return frames_.any(); }
    recorded_frames take_recording() { return std::move(frames_); }

private:
    const drawing_plan plan_;
    const std::optional<int> record_scale_;
    const clock_reading now_;
    clock_time started_{};
    recorded_frames frames_;
    std::uint64_t stops_recorded_ = 0;
    std::optional<unsigned> percent_;
    std::uint64_t points_drawn_ = 0;
    std::uint64_t count_ = 0;
};

}  // namespace platform
