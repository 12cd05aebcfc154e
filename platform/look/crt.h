#pragma once
// The screen as the colour monitor showed it (look.h), computed on the processor: for saved
// pictures, and wherever no graphics processor draws the look.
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

// Each channel's gain over the beam's Gaussian for its light: 1 up to the light `from`,
// whose line's peak just reaches the brightest level, and 1 + rise * (light - from)^2 beyond,
// `rise` such that a field of the brightest keeps crt_constants' `brightest_kept` of its light
// (what its peak would clip fills its gap instead). The look's beam, here and in a shader.
struct beam_gain_curve {
    double from = 1, rise = 0;
};
beam_gain_curve beam_gains(const crt_constants& crt = crt_monitor);
constexpr double beam_gain(const beam_gain_curve& curve, double light) {
    const double over = light > curve.from ? light - curve.from : 0;
    return 1 + curve.rise * over * over;
}

// The screen at `width` x `height` (the whole picture area, the 4:3 screen filling it), in red,
// green and blue bytes, row by row. Where the strength is 0 (fewer than two pixels a line),
// each pixel is the palette's colour of the screen pixel nearest it.
std::vector<std::uint8_t> crt_picture(const screen_pixels& screen, int width, int height,
                                      const crt_constants& crt = crt_monitor);

}  // namespace platform
