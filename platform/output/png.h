#pragma once
// The screen as a PNG file: 640 x 350, indexed colour with the 16-colour palette, and the
// pixel aspect of a 4:3 monitor showing 350 lines (48:35), so that viewers show it unsquashed.
// Or, at a scale N, the screen as the window shows it at that scale: 640N x 480N, square pixels.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/look/look.h"
#include "platform/screen/screen.h"
#include "platform/system/failure.h"
#include "platform/view/shading.h"
#include "platform/view/view.h"

namespace platform {

// What a picture says of itself, in text chunks: the program and its version ("Software"), what
// it shows in words ("Description"), and one shell command line that draws it again
// ("Command"). Empty ones are left out.
struct png_words {
    std::string software, description, command;
};

constexpr std::uint32_t png_pixels_per_unit_across = 48;
constexpr std::uint32_t png_pixels_per_unit_down = 35;

// Scale 0: the screen as it is; 1 to 8: at 640N x 480N. Empty where libpng fails; throws
// std::bad_alloc where memory runs out (libpng's own, too).
std::vector<std::uint8_t> encode_png(const screen_pixels& pixels, int scale = 0, const png_words& words = {});

// A frame of the picture stage (width x height RGBA, picture/frame.h) as an RGB PNG with square
// pixels: the screen in the monitor's look.
std::vector<std::uint8_t> encode_frame_png(const std::uint8_t* rgba, int width, int height,
                                           const png_words& words = {});

// Writes the screen to `path`. A regular file (or a new one) is replaced atomically through a
// temporary file beside it; anything else (a device, a pipe) is written in place. When the
// save fails, an existing file is left whole; where memory runs out, the failure is
// out_of_memory.
[[nodiscard]] failure save_png(const screen_pixels& pixels, const std::string& path, int scale = 0,
                               const png_words& words = {});

// The scale a picture of the screen is saved at: as chosen, and with the monitor's look twice
// the screen where none was chosen (the look needs square pixels, two or more a line).
constexpr int look_save_scale(int chosen, screen_look look) {
    return look == screen_look::crt && chosen == 0 ? 2 : chosen;
}

// A view of the run's points (view.h), at its own size with square pixels: lit pixels in
// `colour` on black as an indexed PNG with the 16 colours; or, where the marks are counts (of
// `tone.oversample` samples a pixel each way), shaded by their density (shading.h) as an RGB
// PNG. Written as save_png writes.
// Its bytes. Empty where libpng fails; throws std::bad_alloc where memory runs out.
std::vector<std::uint8_t> encode_view_png(const view_marks& marks, short colour, const shading& tone = {},
                                          const png_words& words = {});
// Saving a shaded view uses its counts up: they go back to the system as the rows are written,
// so that the picture's memory, counts and file together, stays near 4 bytes a sample.
// `each_row` is told each row as it is written.
[[nodiscard]] failure save_view_png(view_marks& marks, short colour, const shading& tone, const std::string& path,
                                    const png_words& words = {}, const std::function<void(int)>& each_row = {});

// The text of the tEXt chunk `key` of the PNG file at `path`, read as far as the chunks before
// its pixels (at most `longest` bytes of text): the text, or why there is none ("not a PNG",
// "it says nothing of how it was made", "it is a folder"). Only a regular file is read, and
// within a megabyte of memory, whatever its chunks claim.
struct png_text_found {
    std::optional<std::string> text;
    failure why;
};
png_text_found read_png_text(const std::string& path, const std::string& key, std::size_t longest = 4096);

}  // namespace platform
