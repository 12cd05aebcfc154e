#include "platform/output/flight_video.h"

#include <future>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "platform/output/write_file.h"
#include "platform/picture/frame.h"
#include "platform/view/flight.h"

namespace platform {

namespace {

// The rectangles the flight goes through: from, to, and the views after it.
std::vector<plane_rect> flight_stops(const flight_plan& plan) {
    std::vector<plane_rect> stops{plan.from, plan.to};
    stops.insert(stops.end(), plan.then.begin(), plan.then.end());
    return stops;
}

// The marks of frame `frame` of the flight, walked as --save walks a view.
std::shared_ptr<view_marks> flight_marks(const flight_plan& plan, std::span<const plane_rect> stops, int frame,
                                         const view_walker& walker, const std::atomic<bool>* stop) {
    const view shown{flight_through(stops, flight_frames(plan.seconds, plan.fps), frame), plan.width, plan.height};
    auto marks = std::make_shared<view_marks>(plan.shaded ? samples_of(shown, plan.tone.oversample) : shown,
                                              plan.shaded, plan.shaded && plan.tone.hue_by_maps);
    view_walk how;
    how.abandoned = stop;
    if (walker) walker(*marks, how);
    return marks;
}

// The frame of those marks, as --save makes a view's picture.
rgba_frame flight_frame(const flight_plan& plan, std::shared_ptr<const view_marks> marks) {
    picture_settings settings;
    settings.width = plan.width;
    settings.height = plan.height;
    settings.tone = plan.tone;
    return make_frame(view_source{std::move(marks), plan.colour}, settings);
}

}  // namespace

int flight_plan_frames(const flight_plan& plan) {
    return flight_frames_through(2 + plan.then.size(), flight_frames(plan.seconds, plan.fps));
}

std::shared_ptr<view_marks> flight_plan_marks(const flight_plan& plan, int frame, const view_walker& walker) {
    return flight_marks(plan, flight_stops(plan), frame, walker, nullptr);
}

flight_made write_flight(const flight_plan& plan, const view_walker& walker, const flight_progress& progress,
                         const std::atomic<bool>* stop) {
    flight_made made;
    const std::vector<plane_rect> stops = flight_stops(plan);
    made.total = flight_plan_frames(plan);
    const auto format = video_format_of(plan.path);
    if (!format) {
        made.failed = std::string("a video's name ends in .mp4 or .webm");
        return made;
    }
    const auto stopped = [&] { return stop && stop->load(std::memory_order_relaxed); };
    try {
        file_as_it_goes file(plan.path);
        if (file.failed()) {
            made.failed = file.failed();
            return made;
        }
        video_encoder encoder({*format, plan.width, plan.height, plan.fps}, file);
        made.note = encoder.note();
        if (encoder.failed()) {
            made.failed = encoder.failed();
            return made;
        }
        // The file takes its name once a part of it plays (on this thread, which holds the
        // termination signals while the old file is still there).
        const auto keep_whole_parts = [&] { return encoder.frames() > 0 ? file.keep() : std::nullopt; };
        // One frame's picture is made (a shaded one's rows on one core) and encoded (on a few)
        // while the next is walked (on every core).
        std::future<failure> encoding;
        for (int n = 0; n < made.total && !made.failed; ++n) {
            std::shared_ptr<const view_marks> marks = flight_marks(plan, stops, n, walker, stop);
            if (stopped()) break;
            if (encoding.valid()) made.failed = encoding.get();
            if (!made.failed) made.failed = keep_whole_parts();
            if (made.failed) break;
            if (n > 0 && progress) progress(n, made.total);
            encoding = std::async(std::launch::async, [&plan, &encoder, marks = std::move(marks)] {
                return encoder.add(flight_frame(plan, marks));
            });
        }
        if (encoding.valid() && !made.failed) made.failed = encoding.get();
        made.stopped = stopped() && !made.failed;
        if (progress) progress(made.total, made.total);
        // The whole file; or, where it could not be written to its end, the parts that were.
        const failure finished = encoder.finish();
        if (!made.failed) made.failed = finished;
        made.frames = encoder.frames();
        // Nothing that plays (stopped before its first frame, or a failure before its first
        // whole part): an old file of that name stays as it was.
        if (made.frames == 0) {
            if (!made.failed) made.failed = std::string("it was stopped before its first frame");
            return made;
        }
        failure kept = !finished ? file.keep() : file.keep_first(encoder.whole_bytes());
        if (!kept) kept = file.close();
        if (kept) {
            made.failed = kept;
            made.frames = 0;
            return made;
        }
        made.written = true;
    } catch (const std::bad_alloc&) {
        made.failed = out_of_memory;
    } catch (const std::system_error&) {
        // No thread to encode on: the frames so far are lost with the rest.
        made.failed = std::string("no thread could be started to encode the video");
    }
    return made;
}

}  // namespace platform
