// Build tool: the program's icon, made from a picture the program itself saved. The tree is
// cut out square, scaled down so that every lit pixel still shows, and set on a transparent
// background, at each size given:
//   make_icon [--maskable] PICTURE.png FOLDER SIZE...   writes FOLDER/SIZExSIZE/apps/fractal-tree.png
// A maskable icon (for systems that cut an app's icon to their own shape) has the tree within
// the middle 55 %, inside the round safe zone, on the screen's opaque black.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct picture {
    int width = 0, height = 0;
    std::vector<png_byte> rgba;
    bool lit(int column, int row) const {
        const png_byte* pixel = &rgba[(static_cast<std::size_t>(row) * width + column) * 4];
        return pixel[0] || pixel[1] || pixel[2];
    }
};

bool read_picture(const char* path, picture& read) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    image.format = PNG_FORMAT_RGBA;
    read.width = static_cast<int>(image.width);
    read.height = static_cast<int>(image.height);
    read.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, read.rgba.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool maskable = argc > 1 && std::string(argv[1]) == "--maskable";
    if (maskable) --argc, ++argv;
    if (argc < 4) {
        std::fputs("usage: make_icon [--maskable] PICTURE.png FOLDER SIZE...\n", stderr);
        return 2;
    }
    picture source;
    if (!read_picture(argv[1], source)) {
        std::fprintf(stderr, "make_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    // The square around the tree, with a little room.
    int left = source.width, right = 0, top = source.height, bottom = 0;
    for (int row = 0; row < source.height; ++row)
        for (int column = 0; column < source.width; ++column)
            if (source.lit(column, row)) {
                left = std::min(left, column);
                right = std::max(right, column + 1);
                top = std::min(top, row);
                bottom = std::max(bottom, row + 1);
            }
    if (right <= left) {
        std::fprintf(stderr, "make_icon: %s shows no tree\n", argv[1]);
        return 1;
    }
    const int side = std::max(right - left, bottom - top) * (maskable ? 9 : 21) / (maskable ? 5 : 20);
    const int square_left = (left + right - side) / 2, square_top = (top + bottom - side) / 2;

    for (int n = 3; n < argc; ++n) {
        const int size = std::atoi(argv[n]);
        if (size <= 0) return 2;
        std::vector<png_byte> icon(static_cast<std::size_t>(size) * size * 4, 0);
        std::vector<bool> coloured(static_cast<std::size_t>(size) * size, false);
        if (maskable)
            for (std::size_t at = 3; at < icon.size(); at += 4) icon[at] = 255;
        for (int row = 0; row < size; ++row)
            for (int column = 0; column < size; ++column) {
                // Every source pixel under this icon pixel; the first lit one gives its colour.
                const int x0 = square_left + column * side / size, x1 = square_left + (column + 1) * side / size;
                const int y0 = square_top + row * side / size, y1 = square_top + (row + 1) * side / size;
                for (int y = std::max(y0, 0); y < std::max(y1, y0 + 1) && y < source.height; ++y)
                    for (int x = std::max(x0, 0); x < std::max(x1, x0 + 1) && x < source.width; ++x)
                        if (source.lit(x, y) && !coloured[static_cast<std::size_t>(row) * size + column]) {
                            coloured[static_cast<std::size_t>(row) * size + column] = true;
                            std::copy_n(&source.rgba[(static_cast<std::size_t>(y) * source.width + x) * 4], 4,
                                        &icon[(static_cast<std::size_t>(row) * size + column) * 4]);
                        }
            }
        const std::filesystem::path folder =
            std::filesystem::path(argv[2]) / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::filesystem::create_directories(folder);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(size);
        image.height = static_cast<png_uint_32>(size);
        image.format = PNG_FORMAT_RGBA;
        const std::string path = (folder / "fractal-tree.png").string();
        if (!png_image_write_to_file(&image, path.c_str(), 0, icon.data(), 0, nullptr)) {
            std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
