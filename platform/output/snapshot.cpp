#include "platform/output/snapshot.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "platform/output/pictures_folder.h"
#include "platform/output/png.h"
#include "platform/output/write_file.h"
#include "platform/system/quoted.h"

namespace platform {

namespace {

// The file's full name, where the current folder has one the system can give.
std::string full_name(const std::string& name) {
    std::error_code failed;
    const std::filesystem::path folder = std::filesystem::current_path(failed);
    // A name that is already absolute stays as it is, since joining it to a folder yields the name
    // alone.
    return failed ? name : (folder / name).string();
}

// The name the next numbered picture in `folder` is likely to get: the first not taken now.
std::string next_free_name(const std::string& folder) {
    for (int number = 1; number < 1000; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "fractal-tree-%03d.png", number);
        std::error_code failed;
        if (!std::filesystem::exists(
                folder.empty() ? std::filesystem::path(name) : std::filesystem::path(folder) / name, failed))
            return name;
    }
    return "fractal-tree-999.png";
}

// Writes the encoded picture `encode(name)` gives as the next numbered picture, `name` being
// the file's own, which its words name: the name is foreseen, and where another file took it
// meanwhile the picture is encoded again for the one it got and written over it.
template <typename Encode>
std::string save_numbered(Encode encode) {
    const auto write_in = [&](const std::string& folder) -> numbered_file {
        const std::string foreseen = next_free_name(folder);
        std::vector<std::uint8_t> bytes = encode(foreseen);
        if (bytes.empty()) return {"", std::string("it could not be encoded")};
        numbered_file written = write_numbered_file(folder, "fractal-tree", ".png", bytes);
        const std::string got = std::filesystem::path(written.name).filename().string();
        if (!written.failed && got != foreseen) written.failed = write_file(written.name, encode(got));
        return written;
    };
    numbered_file written;
    try {
        written = write_in("");
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "fractal-tree: cannot save a picture: %s\n", out_of_memory.c_str());
        return "cannot save a picture: " + out_of_memory;
    }
    if (!written.failed) {
        const std::string where = platform::shown(full_name(written.name));
        std::fprintf(stderr, "fractal-tree: saved %s\n", where.c_str());
        return "saved " + where;
    }
    std::fprintf(stderr, "fractal-tree: cannot save a picture in the current folder: %s\n", written.failed->c_str());
    // Then the user's own folders in turn, each reason said, until one takes it.
    std::string reasons = *written.failed;
    for (const std::string& folder : pictures_folders()) {
        numbered_file there;
        try {
            there = write_in(folder);
        } catch (const std::bad_alloc&) {
            there.failed = out_of_memory;
        }
        if (!there.failed) {
            const std::string where = platform::shown(full_name(there.name));
            std::fprintf(stderr, "fractal-tree: saved %s\n", where.c_str());
            return "saved " + where;
        }
        std::fprintf(stderr, "fractal-tree: nor in %s: %s\n", platform::quoted(folder).c_str(), there.failed->c_str());
        reasons += "; nor in " + platform::quoted(folder) + ": " + *there.failed;
    }
    return "cannot save a picture: " + reasons;
}

}  // namespace

std::string take_snapshot(const picture_to_keep& picture) {
    return save_numbered([&](const std::string& name) { return encode_picture(picture, name); });
}

std::string take_video(flight_plan plan, const view_walker& walker, const flight_progress& progress,
                       const std::atomic<bool>* stop) {
    if (const failure why = video_encoder::unavailable(video_format::mp4)) {
        std::fprintf(stderr, "fractal-tree: cannot make a video: %s\n", why->c_str());
        return "cannot make a video: " + *why;
    }
    // The name is taken at once, in the current folder or else in the user's, so that a picture
    // or another video meanwhile gets the next.
    numbered_file taken;
    std::string reasons;
    try {
        taken = write_numbered_file("", "fractal-tree", ".mp4", {});
        if (taken.failed) reasons = *taken.failed;
        for (const std::string& folder : taken.failed ? pictures_folders() : std::vector<std::string>{}) {
            taken = write_numbered_file(folder, "fractal-tree", ".mp4", {});
            if (!taken.failed) break;
            reasons += "; nor in " + platform::quoted(folder) + ": " + *taken.failed;
        }
    } catch (const std::bad_alloc&) {
        taken.failed = reasons = out_of_memory;
    }
    if (taken.failed) {
        std::fprintf(stderr, "fractal-tree: cannot make a video: %s\n", reasons.c_str());
        return "cannot make a video: " + reasons;
    }
    plan.path = taken.name;
    const flight_made made = write_flight(plan, walker, progress, stop);
    if (!made.note.empty()) std::fprintf(stderr, "fractal-tree: %s\n", made.note.c_str());
    const std::string where = platform::shown(full_name(taken.name));
    if (!made.written) {
        std::error_code ignored;
        std::filesystem::remove(taken.name, ignored);
        const std::string why = made.failed.value_or("it could not be made");
        std::fprintf(stderr, "fractal-tree: cannot make a video: %s\n", why.c_str());
        return "cannot make a video: " + why;
    }
    if (made.frames < made.total) {
        std::fprintf(stderr, "fractal-tree: saved %s, %d of %d frames\n", where.c_str(), made.frames, made.total);
        return "saved " + where + ", " + std::to_string(made.frames) + " of " + std::to_string(made.total) + " frames";
    }
    std::fprintf(stderr, "fractal-tree: saved %s\n", where.c_str());
    return "saved " + where;
}

}  // namespace platform
