#include "platform/session/outputs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <new>

#include "platform/output/flight_video.h"
#include "platform/output/keep_picture.h"
#include "platform/output/png.h"
#include "platform/output/recording.h"
#include "platform/output/snapshot.h"
#include "platform/output/write_file.h"
#include "platform/system/cut_short.h"
#include "platform/system/quoted.h"

namespace platform {

namespace {

void say_not_saved(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "fractal-tree: cannot save %s: %s\n", platform::quoted(path).c_str(), why.c_str());
}

}  // namespace

std::optional<int> outputs::record_scale() const {
    if (!settings_.record_path) return std::nullopt;
    return settings_.save_scale ? settings_.save_scale : 1;
}

void outputs::write_picture(picture_made picture) {
    if (!write(picture)) any_failed_ = true;
    pictures_written_ = settings_.save_path || settings_.record_path || settings_.video;
}

bool outputs::write(picture_made& picture) {
    bool written = true;
    if (settings_.save_path) {
        const picture_to_keep screen{
            screen_source{&picture.screen},
            screen_kept_at(look_save_scale(settings_.save_scale, settings_.look), settings_.look), picture.recipe};
        const failure why = settings_.saved_view ? save_view(picture) : save_picture(screen, *settings_.save_path);
        if (why) {
            say_not_saved(*settings_.save_path, *why);
            written = false;
        }
    }
    if (picture.frames.any() && !write_recording(std::move(picture.frames), picture.screen)) written = false;
    if (settings_.video && !write_video(picture)) written = false;
    return written;
}

bool outputs::write_video(const picture_made& picture) const {
    const video_request& asked = *settings_.video;
    flight_plan plan;
    plan.path = asked.path;
    plan.width = asked.target.width;
    plan.height = asked.target.height;
    plan.from = fitted_to(whole_screen(), plan.width, plan.height);
    plan.to = asked.target.rect;
    plan.seconds = asked.seconds;
    plan.fps = asked.fps;
    plan.colour = picture.colour;
    plan.shaded = settings_.tones.shaded;
    plan.tone = settings_.tones.saved;
    const auto began = std::chrono::steady_clock::now();
    // Ctrl+C keeps the frames so far (the signal's thread waits for the file before it ends the
    // program); a frame given up on the way is left out.
    const cut_short_work work;
    const flight_made made = write_flight(
        plan, picture.walker,
        [&](int done, int total) {
            if (picture.frames_progress)
                picture.frames_progress(static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(total));
        },
        &cut_short_work::flag());
    const std::string name = platform::quoted(asked.path);
    if (!made.note.empty()) std::fprintf(stderr, "fractal-tree: %s\n", made.note.c_str());
    if (!made.written) {
        say_not_saved(asked.path, made.failed.value_or("the video could not be made"));
        return false;
    }
    if (made.frames < made.total) {
        std::fprintf(stderr, "fractal-tree: the video %s holds %d of %d frames%s%s\n", name.c_str(), made.frames,
                     made.total, made.failed ? ": " : "", made.failed ? made.failed->c_str() : "");
        return made.stopped && !made.failed;
    }
    // A long one says where it is, once done.
    if (std::chrono::steady_clock::now() - began > std::chrono::seconds(1))
        std::fprintf(stderr, "fractal-tree: saved %s, %d frames of %d x %d\n", name.c_str(), made.frames, plan.width,
                     plan.height);
    return true;
}

failure outputs::save_view(const picture_made& picture) const {
    try {
        const auto began = std::chrono::steady_clock::now();
        const view samples = settings_.tones.shaded
                                 ? samples_of(*settings_.saved_view, settings_.tones.saved.oversample)
                                 : *settings_.saved_view;
        const auto marks = std::make_shared<view_marks>(samples, settings_.tones.shaded,
                                                        settings_.tones.shaded && settings_.tones.saved.hue_by_maps);
        // The progress of a poster, as a drawing's: its walk, then its rows, which take about a
        // quarter of the walk's time (shading one, measured on a 4000 x 3000 poster). The tree
        // itself is drawn by its samples, whatever the run's count, and says its share done; its
        // rows take about twice its drawing's time (shaded, 8000 x 6000, one core or 15).
        const std::uint64_t walk = picture.recipe.attractor ? static_cast<std::uint64_t>(samples.width) *
                                                                  static_cast<std::uint64_t>(samples.height)
                                                            : picture.recipe.count,
                            rows_part = picture.recipe.attractor ? 2 * walk : walk / 4, total = walk + rows_part;
        std::uint64_t last_told = 0;
        const auto told = [&](std::uint64_t done) {
            // As often as a drawing's, not a row's every time.
            if (!picture.progress || (done < total && done < last_told + total / 200)) return;
            last_told = done;
            picture.progress(std::min(done, total), total);
        };
        view_walk how;
        how.walked = [&](std::uint64_t done) { told(std::min(done, walk)); };
        how.drawn = [&](std::uint64_t done, std::uint64_t of) {
            if (of > 0) told(walk * std::min(done, of) / of);
        };
        if (picture.walker) picture.walker(*marks, how);
        const int rows = settings_.saved_view->height;
        picture_settings kept;
        kept.tone = settings_.tones.saved;
        const failure why = save_picture(
            {view_source{marks, picture.colour}, kept, picture.recipe}, *settings_.save_path,
            [&](int row) {
                told(walk + rows_part * static_cast<std::uint64_t>(row + 1) / static_cast<std::uint64_t>(rows));
            },
            marks.get());
        told(total);
        // A long one says where it is, once done.
        if (!why && std::chrono::steady_clock::now() - began > std::chrono::seconds(1))
            std::fprintf(stderr, "fractal-tree: saved %s, %d x %d\n", platform::quoted(*settings_.save_path).c_str(),
                         settings_.saved_view->width, settings_.saved_view->height);
        return why;
    } catch (const std::bad_alloc&) {
        return out_of_memory;
    }
}

bool outputs::write_recording(recorded_frames frames, const screen_pixels& last) {
    failure why;
    if (frames.lost) {
        why = out_of_memory;
    } else {
        try {
            const auto bytes = frames.frames->finish(last);
            why = bytes.empty() ? failure("the recording could not be encoded")
                                : write_file(*settings_.record_path, bytes);
        } catch (const std::bad_alloc&) {
            why = out_of_memory;
        }
    }
    if (why) say_not_saved(*settings_.record_path, *why);
    return !why;
}

bool outputs::finish(const run_end& how, picture_made picture) {
    if (how.failed) {
        for (const auto& path : {settings_.save_path, settings_.record_path, video_path()})
            if (path && !pictures_written_)
                std::fprintf(stderr, "fractal-tree: nothing saved to %s\n", platform::quoted(*path).c_str());
        return false;
    }
    if (how.complete) return write(picture) && !any_failed_;
    // A window closed while drawing (a signal never comes here): the recording keeps what was
    // drawn, a GIF ending on the screen as it was last shown. Not over an earlier picture's
    // whole recording (--again).
    const bool keep_recording = how.closed_while_drawing && picture.frames.frames && !pictures_written_;
    bool written = true;
    if (keep_recording) {
        written = write_recording(std::move(picture.frames), picture.screen);
        if (written)
            std::fprintf(stderr,
                         "fractal-tree: the run was closed while drawing: %s holds the drawing as far as it went\n",
                         platform::quoted(*settings_.record_path).c_str());
    }
    // Ended before the tree was drawn: the screen holds a prompt, or part of a picture. With
    // --again, the files hold the picture before it.
    for (const auto& path : {settings_.save_path, settings_.record_path, video_path()})
        if (path && !pictures_written_ && !(keep_recording && path == settings_.record_path))
            std::fprintf(stderr, "fractal-tree: the run ended before its picture was complete: nothing saved to %s\n",
                         platform::quoted(*path).c_str());
    return written && !any_failed_;
}

picture_to_keep outputs::snapshot_picture(const screen_pixels& screen, std::shared_ptr<const view_marks> view,
                                          const picture_recipe& recipe, const shading& tone) const {
    picture_settings kept = screen_kept_at(picture_scale_for_people(settings_.save_scale), recipe.look);
    kept.tone = tone;
    if (view) return {view_source{std::move(view), recipe.colour}, kept, recipe};
    return {screen_source{&screen}, kept, recipe};
}

std::string outputs::snapshot(const screen_pixels& screen, std::shared_ptr<const view_marks> view,
                              const picture_recipe& recipe, const shading& tone) const {
    return take_snapshot(snapshot_picture(screen, std::move(view), recipe, tone));
}

std::vector<std::uint8_t> outputs::snapshot_png(const screen_pixels& screen, std::shared_ptr<const view_marks> view,
                                                const picture_recipe& recipe, const shading& tone,
                                                const std::string& name) const {
    return encode_picture(snapshot_picture(screen, std::move(view), recipe, tone), name);
}

}  // namespace platform
