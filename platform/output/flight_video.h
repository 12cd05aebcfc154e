#pragma once
// A zoom video: the flight (view/flight.h) from one rectangle of the plane into another (and on
// into more, a segment each), each
// frame a view of its own walked by the run's walker (its points, or the tree itself) and made
// by the picture stage as --save makes a view, encoded (video.h) while the next frame is
// walked, and written as it goes (write_file.h's file_as_it_goes), a second of frames at a time.
// Stopped early (a signal, a frame that could not be encoded, a disk that fills), the file holds
// the frames written whole so far, and plays.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/output/video.h"
#include "platform/system/failure.h"
#include "platform/view/shading.h"
#include "platform/view/view.h"

namespace platform {

struct flight_plan {
    std::string path;              // .mp4 or .webm
    plane_rect from, to;           // the first frame's rectangle and the last one's, of one shape
    std::vector<plane_rect> then;  // views flown into after `to`, in turn, `seconds` each (V's)
    int width = 0, height = 0;     // even
    double seconds = 8;
    int fps = 30;
    short colour = 15;
    bool shaded = false;
    shading tone;  // where shaded: its samples a pixel too, as a saved view's
};

struct flight_made {
    int frames = 0, total = 0;  // in the file, and in the whole flight
    bool stopped = false;       // asked to stop before the last frame
    failure failed;             // why the file holds fewer frames than the flight, or none at all
    bool written = false;       // the file was written (whole, or its first `frames`)
    std::string note;           // the encoder's, where it is worth saying
};

// Told after each frame: how many are done, of how many.
using flight_progress = std::function<void(int done, int total)>;

// The frames of the flight in all.
int flight_plan_frames(const flight_plan& plan);
// The marks of frame `frame` (from 0), walked as write_flight walks it: for a display that
// shows the flight's frames as views (and records them itself).
std::shared_ptr<view_marks> flight_plan_marks(const flight_plan& plan, int frame, const view_walker& walker);

// Walks, makes, encodes and writes the flight's frames; `stop`, where set, ends it after the
// frame being walked (which is then left out).
flight_made write_flight(const flight_plan& plan, const view_walker& walker, const flight_progress& progress,
                         const std::atomic<bool>* stop);

}  // namespace platform
