#include "platform/output/snapshot.h"

#include <cstdio>

#include "platform/output/png.h"
#include "platform/output/write_file.h"

namespace platform {

std::string take_snapshot(const screen_pixels& pixels, int scale) {
    const numbered_file written = write_numbered_file("fractal-tree", ".png", encode_png(pixels, scale));
    if (written.failed) {
        std::fprintf(stderr, "fractal-tree: cannot save a picture in the current folder: %s\n", written.failed->c_str());
        return "cannot save a picture: " + *written.failed;
    }
    std::fprintf(stderr, "fractal-tree: saved %s\n", written.name.c_str());
    return "saved " + written.name;
}

}  // namespace platform
