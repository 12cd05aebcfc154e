// same_picture A.png B.png: whether two pictures are the same, pixel for pixel (their sizes
// and every pixel's colour), whatever their bytes: another zlib, or another setting of it,
// compresses the same picture differently. Exit status 0 when they are, 1 when they differ
// (said on standard error), 2 when one cannot be read.
#include <cstdio>

#include "tests/png_read.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fputs("usage: same_picture A.png B.png\n", stderr);
        return 2;
    }
    const rgb_picture first = read_png_file_as_rgb(argv[1]), second = read_png_file_as_rgb(argv[2]);
    for (const auto& [picture, path] : {std::pair{&first, argv[1]}, std::pair{&second, argv[2]}}) {
        if (picture->pixels.empty()) {
            std::fprintf(stderr, "same_picture: cannot read %s as a PNG\n", path);
            return 2;
        }
    }
    if (first.width != second.width || first.height != second.height) {
        std::fprintf(stderr, "same_picture: %u x %u against %u x %u pixels\n", first.width, first.height, second.width,
                     second.height);
        return 1;
    }
    for (std::uint32_t row = 0; row < first.height; ++row) {
        for (std::uint32_t column = 0; column < first.width; ++column) {
            if (first.at(column, row) == second.at(column, row)) continue;
            std::fprintf(stderr, "same_picture: the pixel at column %u, row %u differs (%06x against %06x)\n", column,
                         row, first.at(column, row), second.at(column, row));
            return 1;
        }
    }
    return 0;
}
