#pragma once
// The one way a picture is kept: --save, F12, the page's Save PNG and every later export hand
// it what is shown (the picture stage's source and settings, picture/frame.h) and the run's
// recipe; it says how the picture was made from the one recipe builder (recipe_of) and writes
// the PNG each kind is kept as: the screen sharp as indexed colour (as it is, or 640N x 480N),
// the screen in the monitor's look as the stage's frame in RGB, a view lit as indexed colour,
// a shaded view in RGB a row at a time (so that a poster's counts go back as it is written).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/output/png.h"
#include "platform/picture/frame.h"
#include "platform/system/failure.h"

namespace platform {

struct picture_to_keep {
    frame_source source;
    picture_settings settings;  // a view is kept at its own size, whatever the size here
    picture_recipe made;        // the run's: its software, replies, colour and count
    bool says_how = true;       // with the words (png_words) of how it was made
};

// The words a picture of `picture` saved as `file_name` says of itself (none where it says
// nothing).
png_words words_of(const picture_to_keep& picture, const std::string& file_name);

// Its PNG, saying how it was made for `file_name`. Empty where libpng fails; throws
// std::bad_alloc where memory runs out.
std::vector<std::uint8_t> encode_picture(const picture_to_keep& picture, const std::string& file_name);

// Writes it to `path`, as save_png writes. A shaded view whose marks are `used_up` (the
// source's own, which nothing else reads) gives its counts back as its rows are written;
// `each_row` is told each row of a view as it is written.
[[nodiscard]] failure save_picture(const picture_to_keep& picture, const std::string& path,
                                   const std::function<void(int)>& each_row = {}, view_marks* used_up = nullptr);

}  // namespace platform
