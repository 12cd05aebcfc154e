#pragma once
// The screen scaled to another size for a display that shows it smaller or larger.
#include <cstdint>
#include <vector>

#include "platform/screen.h"

namespace platform {

// The screen scaled to width x height: where one screen pixel or less falls on an output
// pixel, the nearest (output row r shows screen row r * 350 / height); where several fall on
// one, a lit pixel wins over the background, so that thin lines stay visible scaled down.
std::vector<std::uint8_t> scale_keeping_lit(const screen_pixels& pixels, int width, int height);

}  // namespace platform
