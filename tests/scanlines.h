#pragma once
// Measuring the monitor's look in a picture of it: where the trunk is on the screen, and how
// many dark gaps lie between its scanlines in the look.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "tests/png_read.h"

// The trunk: the longest run of lit rows in a column of the screen (a 640 x 350 picture),
// rows top to bottom - 1.
struct screen_trunk {
    int column = 0, top = 0, bottom = 0;
};
inline screen_trunk trunk_of(const decoded_png& screen) {
    screen_trunk longest;
    for (int x = 0; x < 640; ++x) {
        for (int y = 0, run = 0; y < 350; ++y) {
            run = screen.pixels[static_cast<std::size_t>(y) * 640 + x] ? run + 1 : 0;
            if (run > longest.bottom - longest.top) longest = {x, y - run + 1, y + 1};
        }
    }
    return longest;
}

// In `look`, the screen shown width x height at (left, top): the times the brightness down the
// trunk's middle falls and rises again between its first line's middle and its last's, which
// is one less than its lines where each line is a ridge.
inline int gaps_down_the_trunk(const rgb_picture& look, const screen_trunk& trunk, int left, int top, int width,
                               int height) {
    const auto middle_of_line = [height](int line) { return (line + 0.5) * height / 350 - 0.5; };
    const auto x = static_cast<std::uint32_t>(left + (trunk.column + 0.5) * width / 640);
    int gaps = 0, last_sign = 0, before = -1;
    for (auto y = static_cast<int>(std::ceil(middle_of_line(trunk.top))); y <= middle_of_line(trunk.bottom - 1); ++y) {
        const std::uint32_t c = look.at(x, static_cast<std::uint32_t>(top + y));
        const int bright = static_cast<int>((c >> 16 & 255) + (c >> 8 & 255) + (c & 255));
        if (before >= 0) {
            const int sign = (bright > before) - (bright < before);
            if (sign != 0) {
                gaps += last_sign < 0 && sign > 0;
                last_sign = sign;
            }
        }
        before = bright;
    }
    return gaps;
}
