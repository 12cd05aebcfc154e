/*
 * Maps each output pixel back to a block of screen pixels by integer division and gives it the
 * first nonzero colour number in that block, or 0.
 */
#include "platform/scaling.h"

#include <algorithm>

namespace platform {

std::vector<std::uint8_t> scale_keeping_lit(const screen_pixels& pixels, int width, int height) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height, 0);
    for (int row = 0; row < height; ++row) {
        // The screen rows and columns that fall on this pixel: at least one, more when shrinking.
        const int first_row = row * screen_height / height;
        // At height 700, row 0 would end at 1 * 350 / 700 = 0, an empty range that leaves the
        // pixel 0; the max makes it cover screen row 0.
        const int end_row = std::max(first_row + 1, (row + 1) * screen_height / height);
        for (int column = 0; column < width; ++column) {
            const int first_column = column * screen_width / width;
            const int end_column = std::max(first_column + 1, (column + 1) * screen_width / width);
            std::uint8_t value = 0;
            // Stops at the first lit pixel, topmost then leftmost, so colour numbers are never
            // mixed.
            for (int r = first_row; r < end_row && !value; ++r)
                for (int c = first_column; c < end_column && !value; ++c) value = pixels[r * screen_width + c];
            out[static_cast<std::size_t>(row) * width + column] = value;
        }
    }
    return out;
}

}  // namespace platform
