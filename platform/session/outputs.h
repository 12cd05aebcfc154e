#pragma once
// What keeps a run's pictures: at the end of each picture the files the options name (the
// screen, or a view of the run's points, the recording of the growth, and a flight into the
// view as a video), F12's pictures of what is shown, and what is said of them on standard
// error.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/look/look.h"
#include "platform/output/keep_picture.h"
#include "platform/output/recipe.h"
#include "platform/picture/frame.h"
#include "platform/screen/screen.h"
#include "platform/session/drawing.h"
#include "platform/system/failure.h"
#include "platform/view/shading.h"
#include "platform/view/view.h"

namespace platform {

// A zoom video: the flight from the whole tree (the whole screen fitted to the target's size)
// into `target`, written to `path` when the picture is complete (--video).
struct video_request {
    std::string path;
    view target;
    double seconds = 8;
    int fps = 30;
};

struct output_settings {
    int save_scale = 0;  // pictures at 640N x 480N; 0: the screen as it is
    std::optional<std::string> save_path, record_path;
    std::optional<view> saved_view;           // --save writes this view of the run's points instead of the screen
    view_shading tones;                       // the saved view shaded, and how (tones.saved)
    screen_look look = screen_look::sharp;    // how pictures of the screen show it
    std::optional<video_request> video = {};  // a flight into the view, as a video (--video)
};

// A finished picture, or the last one as far as it went.
struct picture_made {
    const screen_pixels& screen;
    short colour;
    const view_walker& walker;  // the run's points again (empty before a drawing)
    recorded_frames frames;
    picture_recipe recipe;  // how it was made: the replies, the count (the view is added here)
    // Told the progress of a long save (a poster's walk and its rows), as a drawing's is.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress = {};
    // Told the frames of a video made, of how many.
    std::function<void(std::uint64_t done, std::uint64_t total)> frames_progress = {};
};

// How the run ended, for what is saved and said at the end.
struct run_end {
    bool failed = false;                // a failure ended it: nothing is saved
    bool complete = false;              // the closing key was asked for: the picture is whole
    bool closed_while_drawing = false;  // the window closed while drawing
};

class outputs {
public:
    explicit outputs(output_settings settings) : settings_(std::move(settings)) {}

    // The options record the growth (a recording's scale), or not.
    std::optional<int> record_scale() const;

    // Writes what the options ask for of a finished picture, before the next one (--again).
    void write_picture(picture_made picture);
    // At the end of the run: the last picture, or what is said of it. Whether every picture
    // of the run was written.
    bool finish(const run_end& how, picture_made picture);

    // F12: a numbered picture of the screen, or of the view shown (`view`, if any; shaded by
    // `tone` where it is counted); the note for the title.
    std::string snapshot(const screen_pixels& screen, std::shared_ptr<const view_marks> view,
                         const picture_recipe& recipe, const shading& tone = {}) const;
    // The same picture as a PNG named `name`, for a display that keeps it itself (a page's
    // download).
    std::vector<std::uint8_t> snapshot_png(const screen_pixels& screen, std::shared_ptr<const view_marks> view,
                                           const picture_recipe& recipe, const shading& tone,
                                           const std::string& name) const;

private:
    // False where one could not be written (each failure is said).
    bool write(picture_made& picture);
    [[nodiscard]] failure save_view(const picture_made& picture) const;
    bool write_recording(recorded_frames frames, const screen_pixels& last);
    // The flight's video; false where it holds fewer frames than the flight, or was not written.
    bool write_video(const picture_made& picture) const;
    // F12's picture of the screen, or of the view shown.
    picture_to_keep snapshot_picture(const screen_pixels& screen, std::shared_ptr<const view_marks> view,
                                     const picture_recipe& recipe, const shading& tone) const;

    std::optional<std::string> video_path() const {
        return settings_.video ? std::optional<std::string>(settings_.video->path) : std::nullopt;
    }

    const output_settings settings_;
    bool any_failed_ = false;        // a save that failed; the run went on (--again)
    bool pictures_written_ = false;  // a picture of an earlier dialogue (--again)
};

}  // namespace platform
