#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/look/crt.h"
#include "platform/look/look.h"
#include "platform/screen/pixels.h"

namespace {

using platform::screen_pixels;

// The brightness (red, green and blue together) of column `x` of an RGB picture, row by row.
std::vector<int> down_column(const std::vector<std::uint8_t>& picture, int width, int height, int x) {
    std::vector<int> brightness(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = &picture[(static_cast<std::size_t>(y) * width + x) * 3];
        brightness[y] = p[0] + p[1] + p[2];
    }
    return brightness;
}

// How many times `values` rise and then fall (a run of equal values counts as one).
int peaks(const std::vector<int>& values) {
    int count = 0, last_sign = 0;
    for (std::size_t n = 1; n < values.size(); ++n) {
        const int sign = (values[n] > values[n - 1]) - (values[n] < values[n - 1]);
        if (sign == 0) continue;
        if (last_sign > 0 && sign < 0) ++count;
        last_sign = sign;
    }
    return count + (last_sign > 0);
}

// A vertical line down the whole screen, as a trunk, in `colour`.
screen_pixels trunk(std::uint8_t colour) {
    screen_pixels screen{};
    for (int row = 0; row < platform::screen_height; ++row) platform::screen_at(screen, 320, row) = colour;
    return screen;
}

TEST(crt_look, its_strength_follows_the_pixels_a_scanline_has) {
    const struct {
        int height;
        double strength;
    } cases[] = {{350, 0}, {480, 0}, {700, 0}, {875, 0.25}, {1050, 0.5}, {1225, 0.75}, {1400, 1}, {2160, 1}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(platform::crt_strength(c.height), c.strength) << c.height;
}

TEST(crt_look, a_line_rises_and_falls_once_a_scanline_at_any_height) {
    // Whole and broken numbers of pixels a line, in the brightest colour and a dim one; softer
    // where fewer pixels fall to a line.
    const struct {
        int width, height;
        std::uint8_t colour;
    } cases[] = {{1867, 1400, 10}, {2000, 1500, 10}, {2880, 2160, 10},
                 {1920, 1440, 1},  {1920, 1440, 15}, {1400, 1050, 10}};
    double full_depth = 0;
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> picture = platform::crt_picture(trunk(c.colour), c.width, c.height);
        const int x = static_cast<int>(320.5 * c.width / platform::screen_width);
        const std::vector<int> along = down_column(picture, c.width, c.height, x);
        EXPECT_EQ(peaks(along), platform::screen_height)
            << c.width << " x " << c.height << ", colour " << int(c.colour);
        // The gaps between the lines are darker than the lines, the more so with more pixels.
        const int middle = c.height / 2;
        int darkest = along[middle], brightest = along[middle];
        for (int y = middle; y < middle + c.height / 35; ++y)
            darkest = std::min(darkest, along[y]), brightest = std::max(brightest, along[y]);
        const double depth = 1 - double(darkest) / brightest;
        if (c.height == 1400 && c.colour == 10) full_depth = depth;
        if (c.height == 1050) {
            EXPECT_LT(depth, full_depth) << "3 pixels a line";
        }
        EXPECT_GT(depth, 0.05) << c.width << " x " << c.height;
        // Nothing of the line lights the black beside it beyond the glow's few pixels.
        EXPECT_EQ(down_column(picture, c.width, c.height, x + c.width / 40)[middle], 0) << c.width << " x " << c.height;
    }
}

// A colour's light as a display shows its levels (gamma 2.2), and its hue in degrees.
using light = std::array<double, 3>;
light light_of_levels(double red, double green, double blue) {
    return {std::pow(red / 255, 2.2), std::pow(green / 255, 2.2), std::pow(blue / 255, 2.2)};
}
double luminance(const light& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; }
double hue(const light& c) {
    const double top = std::max({c[0], c[1], c[2]}), span = top - std::min({c[0], c[1], c[2]});
    const double sixth = top == c[0]   ? (c[1] - c[2]) / span
                         : top == c[1] ? 2 + (c[2] - c[0]) / span
                                       : 4 + (c[0] - c[1]) / span;
    return std::fmod(60 * sixth + 360, 360);
}

TEST(crt_look, a_field_of_each_colour_averages_to_that_colour_at_full_strength) {
    // 2560 x 1920: five and a half pixels a scanline. The middle of the picture, far from the
    // glow's edges, over whole grille periods and many scanlines.
    constexpr int width = 2560, height = 1920;
    ASSERT_EQ(platform::crt_strength(height), 1);
    for (int number = 1; number < 16; ++number) {
        screen_pixels field;
        field.fill(static_cast<std::uint8_t>(number));
        const std::vector<std::uint8_t> picture = platform::crt_picture(field, width, height);
        light sum{};
        int count = 0;
        for (int y = height / 4; y < height * 3 / 4; ++y)
            for (int x = width / 4; x < width * 3 / 4; ++x, ++count)
                for (int k = 0; k < 3; ++k)
                    sum[k] += std::pow(picture[(std::size_t(y) * width + x) * 3 + k] / 255.0, 2.2);
        const light seen{sum[0] / count, sum[1] / count, sum[2] / count};
        const platform::rgb c = platform::palette[number];
        const light sharp = light_of_levels(c.red, c.green, c.blue);
        EXPECT_NEAR(luminance(seen) / luminance(sharp), 1, 0.04) << "colour " << number;
        // Every channel the colour lights keeps its share of the light (none driven to 0).
        for (int k = 0; k < 3; ++k)
            if (sharp[k] > 0) {
                EXPECT_NEAR(seen[k] / sharp[k], 1, 0.05) << "colour " << number << ", channel " << k;
            }
        const bool grey = c.red == c.green && c.green == c.blue;
        if (!grey) {
            const double turned = std::fabs(hue(seen) - hue(sharp));
            EXPECT_LT(std::fmin(turned, 360 - turned), 2.0) << "colour " << number;
        }
    }
}

TEST(crt_look, below_two_pixels_a_line_it_is_the_screens_exact_pixels) {
    screen_pixels screen{};
    for (int n = 0; n < platform::screen_width * platform::screen_height; n += 7)
        screen[n] = static_cast<std::uint8_t>(n % 16);
    for (const auto& [width, height] : {std::pair{640, 480}, {933, 700}}) {
        const std::vector<std::uint8_t> picture = platform::crt_picture(screen, width, height);
        const std::vector<std::uint8_t> numbers = platform::scale_keeping_lit(screen, width, height);
        ASSERT_EQ(picture.size(), numbers.size() * 3);
        std::size_t differ = 0;
        for (std::size_t n = 0; n < numbers.size(); ++n) {
            const platform::rgb c = platform::colour_of(numbers[n]);
            differ += picture[3 * n] != c.red || picture[3 * n + 1] != c.green || picture[3 * n + 2] != c.blue;
        }
        EXPECT_EQ(differ, 0u) << width << " x " << height;
    }
}

}  // namespace
