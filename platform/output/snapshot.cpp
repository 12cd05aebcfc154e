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
    return failed ? name : (folder / name).string();
}

// Writes the encoded picture `encode()` gives as the next numbered picture.
template <typename Encode>
std::string save_numbered(Encode encode) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = encode();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "fractal-tree: cannot save a picture: %s\n", out_of_memory.c_str());
        return "cannot save a picture: " + out_of_memory;
    }
    if (bytes.empty()) return "cannot save a picture: it could not be encoded";
    numbered_file written = write_numbered_file("", "fractal-tree", ".png", bytes);
    if (!written.failed) {
        const std::string where = platform::shown(full_name(written.name));
        std::fprintf(stderr, "fractal-tree: saved %s\n", where.c_str());
        return "saved " + where;
    }
    std::fprintf(stderr, "fractal-tree: cannot save a picture in the current folder: %s\n", written.failed->c_str());
    // Then the user's own folders in turn, each reason said, until one takes it.
    std::string reasons = *written.failed;
    for (const std::string& folder : pictures_folders()) {
        const numbered_file there = write_numbered_file(folder, "fractal-tree", ".png", bytes);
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

std::string take_snapshot(const screen_pixels& pixels, int scale) {
    return save_numbered([&] { return encode_png(pixels, picture_scale_for_people(scale)); });
}

std::string take_view_snapshot(const view_marks& marks, short colour) {
    return save_numbered([&] { return encode_view_png(marks, colour); });
}

}  // namespace platform
