#pragma once
// The screen as the colour monitor showed it (look.h), computed on the processor: for saved
// pictures, and wherever no graphics processor draws the look.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/look/look.h"
#include "platform/screen/screen.h"

namespace platform {

// The screen in the light its phosphors give (its colours' levels raised to the tube's gamma),
// and that light blurred for the glow: each with a black border a pixel wide, so 642 x 352,
// red, green and blue floats a pixel, row by row from the top. What the look reads, here and in
// a shader.
constexpr int lit_width = screen_width + 2, lit_height = screen_height + 2;
struct crt_light {
    std::vector<float> lit, glow;
};
crt_light light_of(const screen_pixels& screen, const crt_constants& crt = crt_monitor);

// Each gun's beam's gain over its Gaussian for its channel's light, at 65 lights from 0 to 1
// (read between them): 1 where the line's peak stays below the brightest level, more where it
// would be clipped, so that a field of the colour keeps its light (crt_constants'
// `brightest_kept`). The look's beam, here and in a shader.
constexpr int beam_gain_steps = 64;
std::array<float, beam_gain_steps + 1> beam_gains(const crt_constants& crt = crt_monitor);

// The screen at `width` x `height` (the whole picture area, the 4:3 screen filling it), in red,
// green and blue bytes, row by row. Where the strength is 0 (fewer than two pixels a line),
// each pixel is the palette's colour of the screen pixel nearest it.
std::vector<std::uint8_t> crt_picture(const screen_pixels& screen, int width, int height,
                                      const crt_constants& crt = crt_monitor);

}  // namespace platform
