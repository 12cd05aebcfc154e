#pragma once
// A picture of the screen as it is, at any moment (F12 in the window): a new numbered PNG in
// the current folder or the pictures folder, never replacing one.
#include <atomic>
#include <string>

#include "platform/output/flight_video.h"
#include "platform/output/keep_picture.h"

namespace platform {

// The size of a picture meant for people (F12, the page's Save PNG): `chosen` (--save-scale's
// N) where one was chosen, otherwise square pixels at 4:3 and twice the screen, 1280 x 960.
// The screen itself, 640 x 350 with its aspect only marked, looks wide and flat wherever that
// mark is ignored, which is in most viewers and sites.
constexpr int people_picture_scale = 2;
constexpr int picture_scale_for_people(int chosen) { return chosen > 0 ? chosen : people_picture_scale; }

// Writes `picture` (keep_picture.h: the screen at the scale its settings give, or a view at its
// own size) to fractal-tree-NNN.png in the current folder or, where that folder cannot take it,
// in the user's pictures folder; says on standard error what became of it, and returns the
// note for the title: "saved /where/it/is/fractal-tree-003.png" (the folder named, as a
// program started from a menu saves wherever it was started), or "cannot save a picture: "
// and the reason the current folder gave. What the picture says of itself names the file's own
// name (fractal-tree-003.png).
std::string take_snapshot(const picture_to_keep& picture);

// Writes the flight `plan` (its path aside) as a video to fractal-tree-NNN.mp4 where F12's
// pictures go, the name taken before the first frame is made (an empty file, which the video
// replaces, or which goes again where none could be made); says on standard error what became
// of it, and returns the note for the title: "saved /where/it/is/fractal-tree-003.mp4", or
// "cannot make a video: " and the reason.
std::string take_video(flight_plan plan, const view_walker& walker, const flight_progress& progress,
                       const std::atomic<bool>* stop);

}  // namespace platform
