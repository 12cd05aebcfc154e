#pragma once
// What a picture of the program must look like, written down from the rules, for the tests to
// hold the program's pictures against: the 16 colours, the 4:3 row mapping, and the box the
// tree lies in. Nothing here comes from the program's own code.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace expected {

constexpr int width = 640, height = 350;

// The default 16-colour palette as 0xRRGGBB, in colour-number order.
constexpr std::uint32_t palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
inline std::vector<std::uint32_t> palette_list() { return {std::begin(palette), std::end(palette)}; }

// At 4:3, the 350 rows fill 480 per 640 columns: row r of a picture `rows` high shows screen
// row r * 350 / rows.
constexpr int screen_row_of(int row, int rows) { return row * height / rows; }

// The screen (640 x 350 colour numbers) at 640N x 480N: each column N times, the rows mapped
// as above.
inline std::vector<std::uint8_t> at_scale(const std::vector<std::uint8_t>& screen, int scale) {
    const int out_width = width * scale, out_height = 480 * scale;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(out_width) * out_height);
    for (int row = 0; row < out_height; ++row)
        for (int column = 0; column < out_width; ++column)
            out[static_cast<std::size_t>(row) * out_width + column] =
                screen[static_cast<std::size_t>(screen_row_of(row, out_height)) * width + column / scale];
    return out;
}

// The tree lies within columns 140 to 498 and rows 53 to 292: the lit pixels of a picture
// (640 x 350 colour numbers) outside that box, which must be none.
template <typename Pixels>
int lit_outside_the_tree(const Pixels& picture) {
    int outside = 0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            if (picture[static_cast<std::size_t>(row) * width + column] != 0)
                outside += column < 140 || column > 498 || row < 53 || row > 292;
    return outside;
}

}  // namespace expected
