#include "platform/output/snapshot.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/output/png.h"
#include "platform/output/write_file.h"

namespace platform {

namespace {

// The file's full name, where the current folder has one the system can give.
std::string full_name(const std::string& name) {
    std::error_code failed;
    const std::filesystem::path folder = std::filesystem::current_path(failed);
    return failed ? name : (folder / name).string();
}

}  // namespace

std::string take_snapshot(const screen_pixels& pixels, int scale) {
    const numbered_file written =
        write_numbered_file("fractal-tree", ".png", encode_png(pixels, picture_scale_for_people(scale)));
    if (written.failed) {
        std::fprintf(stderr, "fractal-tree: cannot save a picture in the current folder: %s\n", written.failed->c_str());
        return "cannot save a picture: " + *written.failed;
    }
    const std::string where = full_name(written.name);
    std::fprintf(stderr, "fractal-tree: saved %s\n", where.c_str());
    return "saved " + where;
}

}  // namespace platform
