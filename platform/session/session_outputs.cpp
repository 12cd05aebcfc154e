// What a session keeps of its pictures: the recording of the growth, and at the end of each
// picture the files the settings name.
#include <cstdio>
#include <new>

#include "platform/output/png.h"
#include "platform/output/recording.h"
#include "platform/output/write_file.h"
#include "platform/system/quoted.h"
#include "platform/session/session.h"

namespace platform {

void session::start_recording() {
    recorder_.reset();
    stops_recorded_ = 0;
    recording_lost_ = false;
    if (!settings_.record_path || recording::unavailable()) return;
    try {
        recorder_ = std::make_unique<recording>(settings_.save_scale ? settings_.save_scale : 1);
    } catch (const std::bad_alloc&) {
        recording_lost_ = true;
    }
}

// Writes what the settings ask for of a finished picture. False when one could not be written
// (each failure is said).
bool session::write_outputs() {
    bool written = true;
    if (settings_.save_path) {
        const failure why =
            settings_.saved_view ? save_view(*settings_.save_path) : save_png(screen_, *settings_.save_path, settings_.save_scale);
        if (why) {
            std::fprintf(stderr, "fractal-tree: cannot save %s: %s\n", platform::quoted(*settings_.save_path).c_str(), why->c_str());
            written = false;
        }
    }
    if ((recorder_ || recording_lost_) && !write_recording()) written = false;
    return written;
}

failure session::save_view(const std::string& path) const {
    try {
        view_marks marks(*settings_.saved_view, settings_.shaded);
        walk_view(marks);
        return save_view_png(marks, colour_, path);
    } catch (const std::bad_alloc&) {
        return out_of_memory;
    }
}

bool session::write_recording() {
    failure why;
    if (recording_lost_) {
        why = out_of_memory;
    } else {
        try {
            const auto bytes = recorder_->finish(screen_);
            why = bytes.empty() ? failure("the recording could not be encoded") : write_file(*settings_.record_path, bytes);
        } catch (const std::bad_alloc&) {
            why = out_of_memory;
        }
    }
    recorder_.reset();
    recording_lost_ = false;
    if (why) std::fprintf(stderr, "fractal-tree: cannot save %s: %s\n", platform::quoted(*settings_.record_path).c_str(), why->c_str());
    return !why;
}

bool session::next_picture() {
    if (!settings_.again || last_key_ < 0 || ending_) return false;
    if (!write_outputs()) any_output_failed_ = true;
    pictures_written_ = settings_.save_path || settings_.record_path;
    asked_for_key_ = false;
    another_run_ = true;
    first_reply_ = true;
    start_recording();
    return true;
}

int session::finish() {
    // A window closed while drawing (a signal never comes here): the recording keeps what was
    // drawn, a GIF ending on the screen as it was last shown. Not over an earlier picture's
    // whole recording (--again).
    const bool closed_while_drawing = ending_ && stage_ == stage::drawing && recorder_ && !pictures_written_;
    enter_stage(stage::ended);
    // The run is over: the backend goes, and with it anything it still held (the window).
    show_on(nullptr);
    bool written = true;
    if (failed_) {
        for (const auto& path : {settings_.save_path, settings_.record_path})
            if (path && !pictures_written_) std::fprintf(stderr, "fractal-tree: nothing saved to %s\n", platform::quoted(*path).c_str());
        return 1;
    }
    if (!asked_for_key_) {
        if (closed_while_drawing) {
            written = write_recording();
            if (written)
                std::fprintf(stderr, "fractal-tree: the run was closed while drawing: %s holds the drawing as far as it went\n",
                             platform::quoted(*settings_.record_path).c_str());
        }
        // Ended before the tree was drawn: the screen holds a prompt, or part of a picture.
        // With --again, the files hold the picture before it.
        for (const auto& path : {settings_.save_path, settings_.record_path})
            if (path && !pictures_written_ && !(closed_while_drawing && path == settings_.record_path))
                std::fprintf(stderr, "fractal-tree: the run ended before its picture was complete: nothing saved to %s\n",
                             platform::quoted(*path).c_str());
    } else {
        written = write_outputs();
    }
    return written && !any_output_failed_ ? 0 : 1;
}

}  // namespace platform
