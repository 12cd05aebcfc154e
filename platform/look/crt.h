#pragma once
// The screen as the colour monitor showed it (look.h), computed on the processor: for saved
// pictures, and wherever no graphics processor draws the look.
#include <cstdint>
#include <vector>

#include "platform/look/look.h"
#include "platform/screen/screen.h"

namespace platform {

// The screen at `width` x `height` (the whole picture area, the 4:3 screen filling it), in red,
// green and blue bytes, row by row. Where the strength is 0 (fewer than two pixels a line),
// each pixel is the palette's colour of the screen pixel nearest it.
std::vector<std::uint8_t> crt_picture(const screen_pixels& screen, int width, int height, const crt_constants& crt = crt_monitor);

}  // namespace platform
