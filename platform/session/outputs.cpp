#include "platform/session/outputs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <new>

#include "platform/output/png.h"
#include "platform/output/recording.h"
#include "platform/output/snapshot.h"
#include "platform/output/write_file.h"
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
    pictures_written_ = settings_.save_path || settings_.record_path;
}

bool outputs::write(picture_made& picture) {
    bool written = true;
    if (settings_.save_path) {
        const failure why = settings_.saved_view ? save_view(picture)
                                                 : save_png(picture.screen, *settings_.save_path,
                                                            look_save_scale(settings_.save_scale, settings_.look),
                                                            words(picture, std::nullopt), settings_.look);
        if (why) {
            say_not_saved(*settings_.save_path, *why);
            written = false;
        }
    }
    if (picture.frames.any() && !write_recording(std::move(picture.frames), picture.screen)) written = false;
    return written;
}

failure outputs::save_view(const picture_made& picture) const {
    try {
        const auto began = std::chrono::steady_clock::now();
        const view samples = settings_.shaded ? samples_of(*settings_.saved_view, settings_.saved_tone.oversample)
                                              : *settings_.saved_view;
        view_marks marks(samples, settings_.shaded);
        // The progress of a poster, as a drawing's: its walk, then its rows, which take about a
        // quarter of the walk's time (shading one, measured on a 4000 x 3000 poster).
        const std::uint64_t walk = picture.recipe.count, total = walk + walk / 4;
        std::uint64_t last_told = 0;
        const auto told = [&](std::uint64_t done) {
            // As often as a drawing's, not a row's every time.
            if (!picture.progress || (done < total && done < last_told + total / 200)) return;
            last_told = done;
            picture.progress(std::min(done, total), total);
        };
        view_walk how;
        how.walked = [&](std::uint64_t done) { told(std::min(done, walk)); };
        if (picture.walker) picture.walker(marks, how);
        const int rows = settings_.saved_view->height;
        const failure why = save_view_png(marks, picture.colour, settings_.saved_tone, *settings_.save_path,
                                          words(picture, settings_.saved_view), [&](int row) {
                                              told(walk + walk / 4 * static_cast<std::uint64_t>(row + 1) /
                                                              static_cast<std::uint64_t>(rows));
                                          });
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
        for (const auto& path : {settings_.save_path, settings_.record_path})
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
    for (const auto& path : {settings_.save_path, settings_.record_path})
        if (path && !pictures_written_ && !(keep_recording && path == settings_.record_path))
            std::fprintf(stderr, "fractal-tree: the run ended before its picture was complete: nothing saved to %s\n",
                         platform::quoted(*path).c_str());
    return written && !any_failed_;
}

png_words outputs::words(const picture_made& picture, const std::optional<view>& shown) const {
    picture_recipe recipe = picture.recipe;
    recipe.shown = shown;
    recipe.shaded = shown && settings_.shaded;
    recipe.tone = settings_.saved_tone;
    recipe.save_scale = shown ? 0 : look_save_scale(settings_.save_scale, settings_.look);
    recipe.look = shown ? screen_look::sharp : settings_.look;
    return words_of(recipe, std::filesystem::path(*settings_.save_path).filename().string());
}

picture_recipe outputs::snapshot_recipe(const view_marks* view, picture_recipe recipe, const shading& tone) const {
    // A shaded view's marks are its samples: the picture is theirs filtered down.
    recipe.shown = view ? std::optional<platform::view>(picture_of(*view, tone)) : std::nullopt;
    recipe.shaded = view && view->counted();
    recipe.tone = tone;
    recipe.save_scale = view ? 0 : picture_scale_for_people(settings_.save_scale);
    recipe.look = view ? screen_look::sharp : recipe.look;
    return recipe;
}

std::string outputs::snapshot(const screen_pixels& screen, const view_marks* view, picture_recipe recipe,
                              const shading& tone) const {
    recipe = snapshot_recipe(view, std::move(recipe), tone);
    const auto words = [&recipe](const std::string& name) { return words_of(recipe, name); };
    return view ? take_view_snapshot(*view, recipe.colour, tone, words)
                : take_snapshot(screen, settings_.save_scale, words, recipe.look);
}

std::vector<std::uint8_t> outputs::snapshot_png(const screen_pixels& screen, const view_marks* view,
                                                picture_recipe recipe, const shading& tone,
                                                const std::string& name) const {
    recipe = snapshot_recipe(view, std::move(recipe), tone);
    const png_words words = words_of(recipe, name);
    return view ? encode_view_png(*view, recipe.colour, tone, words)
                : encode_png(screen, recipe.save_scale, words, recipe.look);
}

}  // namespace platform
