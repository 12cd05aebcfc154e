/*
 * Turns colour numbers into what a display needs: RGBA bytes, or the screen resized by a
 * whole-number scale or to a given width and height. Both resizing functions return colour
 * numbers, one byte a pixel, so to_rgba can follow them.
 */
#include "platform/screen/pixels.h"

#include <algorithm>

namespace platform {

std::vector<std::uint8_t> to_rgba(const std::uint8_t* numbers, std::size_t count) {
    std::vector<std::uint8_t> rgba(count * 4);
    for (std::size_t n = 0; n < count; ++n) {
        const rgb colour = colour_of(numbers[n]);
        rgba[4 * n] = colour.red;
        rgba[4 * n + 1] = colour.green;
        rgba[4 * n + 2] = colour.blue;
        // Opaque for colour 0 too: the background is drawn as a colour.
        rgba[4 * n + 3] = 255;
    }
    return rgba;
}

std::vector<std::uint8_t> scaled_screen(const screen_pixels& pixels, int scale) {
    const int width = shown_width(scale), height = shown_height(scale);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* source = &pixels[static_cast<std::size_t>(screen_row_shown_at(row, height)) * screen_width];
        std::uint8_t* line = &out[static_cast<std::size_t>(row) * width];
        // Columns repeat by division: at scale 3, output columns 0 to 2 show screen column 0.
        for (int column = 0; column < width; ++column) line[column] = source[column / scale];
    }
    return out;
}

std::vector<std::uint8_t> scale_keeping_lit(const screen_pixels& pixels, int width, int height) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height, 0);
    for (int row = 0; row < height; ++row) {
        // The screen rows and columns that fall on this pixel: at least one, more when shrinking.
        const int first_row = screen_row_shown_at(row, height);
        const int end_row = std::max(first_row + 1, screen_row_shown_at(row + 1, height));
        for (int column = 0; column < width; ++column) {
            const int first_column = column * screen_width / width;
            // At width 320, column 5 covers screen columns 10 and 11. At width 1280, column 0
            // would cover none (0 to 0) without the max.
            const int end_column = std::max(first_column + 1, (column + 1) * screen_width / width);
            std::uint8_t value = 0;
            // The first non-zero number in row order wins, and ends both loops.
            for (int r = first_row; r < end_row && !value; ++r)
                for (int c = first_column; c < end_column && !value; ++c) value = pixels[r * screen_width + c];
            out[static_cast<std::size_t>(row) * width + column] = value;
        }
    }
    return out;
}

}  // namespace platform
