#pragma once
// The 8 x 14 character cell font of the graphics mode's text, one glyph per character code
// 0-255 (Latin-1); each byte is one line of the cell, its high bit the leftmost pixel.
#include <cstdint>

namespace platform {

constexpr int font_cell_width = 8;
constexpr int font_cell_height = 14;

extern const std::uint8_t font_glyphs[256][font_cell_height];

}  // namespace platform
