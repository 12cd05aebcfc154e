#pragma once
// The scaling from the plane of the maps onto the logical plane (px = xscale x + xoffset,
// py = yscale y + yoffset), which set_transform_table gives the original's variables: written
// once, here.
#include <cstdint>

namespace tree::scaling {
constexpr std::int16_t xscale = 750, yscale = 750, xoffset = 0, yoffset = -160;
}  // namespace tree::scaling
