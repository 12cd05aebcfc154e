#pragma once
// Palettes from files (--palette FILE), read from their text: a map file, an `R G B` line for
// each colour (0-255 each, whitespace between, anything after the third number a comment), up
// to 256 of them; and a gradient file, whose first gradient's `index=N color=N` entries place
// colours (B * 65536 + G * 256 + R) at positions 0-399. Either is stretched to 256 colours by
// straight lines between them. The text only: the file is the caller's to open.
#include <memory>
#include <string>
#include <string_view>

#include "platform/view/palettes.h"

namespace platform {

// A palette read, or why not: the line (from 1; 0 for the file as a whole) and what is wrong.
struct palette_read {
    std::shared_ptr<const tone_palette> palette;
    int line = 0;
    std::string why = {};
};

// `text` of a map file, or of a gradient file, the palette named `name`.
palette_read palette_of_map(std::string_view text, const std::string& name);
palette_read palette_of_gradient(std::string_view text, const std::string& name);

// Whether a file's name is a gradient file's (.ugr, in any case); any other is read as a map.
bool names_gradient_file(std::string_view path);

}  // namespace platform
