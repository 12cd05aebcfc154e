// A shaded view's tone: its gamma curve, its brightness by the density over the expected one,
// which holds as the count grows, the spread of a lone point, and the filter of oversampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/view/shading.h"
#include "platform/view/view.h"

namespace {

using platform::shading;
using platform::view;
using platform::view_marks;

// Counted marks of `width` x `height` samples, each `count(column, row)` points.
view_marks counts_of(int width, int height, const std::function<std::uint32_t(int, int)>& count) {
    view_marks marks(view{{0, 0, 1, 1}, width, height}, true);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            if (const std::uint32_t points = count(column, row))
                marks.add_locked(std::int64_t{row} * width + column, points);
    return marks;
}

constexpr std::array<std::uint8_t, 3> white = {255, 255, 255};

TEST(shading, the_gamma_curve_is_a_power_above_the_threshold_and_a_line_below_it) {
    // clang-format off
    const struct {
        double alpha, gamma, expected;
    } cases[] = {
        {0, 4, 0},
        {1, 4, 1},
        {2, 4, 1},  // beyond full brightness, full
        {0.0625, 4, 0.5},
        {0.01, 4, 0.316227766},  // where the line meets the curve
        {0.005, 4, 0.158113883},  // half of it, on the line
        {0.25, 2, 0.5},
        {0.005, 1, 0.005},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_NEAR(platform::gamma_curve(c.alpha, c.gamma), c.expected, 1e-9) << c.alpha << " " << c.gamma;
}

TEST(shading, an_even_density_is_one_brightness_at_every_oversampling) {
    // Every sample at the expected density (dense enough not to be spread): alpha log10(2),
    // through the default gamma 2, 0.5487 in linear light, 195 of 255 in sRGB; the filter's
    // edges too, normalised on the samples they have.
    const double linear = std::sqrt(std::log10(2.0));
    const auto srgb = static_cast<std::uint8_t>(std::lround(255 * (1.055 * std::pow(linear, 1 / 2.4) - 0.055)));
    EXPECT_EQ(srgb, 195);
    for (const int oversample : {1, 2, 3}) {
        shading tone;
        tone.oversample = oversample;
        const view_marks marks = counts_of(12 * oversample, 9 * oversample, [](int, int) { return 50000u; });
        const std::vector<std::uint8_t> picture = platform::shaded_picture(marks, white, tone);
        ASSERT_EQ(picture.size(), 12u * 9 * 3) << oversample;
        for (std::size_t n = 0; n < picture.size(); ++n)
            ASSERT_EQ(picture[n], srgb) << "oversampled " << oversample << ", byte " << n;
    }
}

TEST(shading, four_times_the_points_in_the_same_places_is_the_same_picture) {
    // Dense enough that no sample is spread: the brightness follows the density over the
    // expected density, which grows with it, not the fullest pixel's count.
    const auto count = [](int column, int row) {
        return 30000u + static_cast<std::uint32_t>((column * 37 + row * 101) % 40000);
    };
    const view_marks once = counts_of(40, 30, count);
    const view_marks four_times = counts_of(40, 30, [&](int column, int row) { return 4 * count(column, row); });
    const std::vector<std::uint8_t> first = platform::shaded_picture(once, white, {}),
                                    second = platform::shaded_picture(four_times, white, {});
    EXPECT_EQ(first, second);
    // And not all one brightness.
    EXPECT_NE(*std::min_element(first.begin(), first.end()), *std::max_element(first.begin(), first.end()));
}

TEST(shading, points_spread_by_the_edge_keep_their_brightness_there) {
    // Sparse, one point a sample: each is spread, and by the picture's edge what would fall
    // beyond it stays inside, so the edge is nearly as bright as the middle (it has fewer
    // neighbours to take from; a corner, lost a quarter of each point's spread, was 25 darker).
    const view_marks marks = counts_of(60, 40, [](int, int) { return 1u; });
    const std::vector<std::uint8_t> picture = platform::shaded_picture(marks, white, {});
    const auto at = [&](int column, int row) { return picture[static_cast<std::size_t>(row * 60 + column) * 3]; };
    for (const auto& [column, row] : {std::pair{0, 0}, std::pair{0, 20}, std::pair{30, 0}, std::pair{59, 39}})
        EXPECT_NEAR(at(column, row), at(30, 20), 12) << column << ", " << row;
}

TEST(shading, a_lone_point_is_a_soft_round_spot_brightest_at_its_middle) {
    const view_marks marks = counts_of(41, 41, [](int column, int row) { return column == 20 && row == 20 ? 1u : 0u; });
    const std::vector<std::uint8_t> picture = platform::shaded_picture(marks, white, {});
    const auto at = [&](int column, int row) { return picture[static_cast<std::size_t>(row * 41 + column) * 3]; };
    int lit = 0;
    for (int row = 0; row < 41; ++row)
        for (int column = 0; column < 41; ++column) {
            if (!at(column, row)) continue;
            ++lit;
            EXPECT_LE(std::hypot(column - 20, row - 20), platform::widest_spread) << column << ", " << row;
            EXPECT_LE(at(column, row), at(20, 20));
            EXPECT_EQ(at(column, row), at(40 - column, row));  // round: the same every way
            EXPECT_EQ(at(column, row), at(row, column));
        }
    EXPECT_GT(lit, 9);  // more than its own pixel and the eight about it
    EXPECT_GT(at(20, 20), at(26, 20));
}

TEST(shading, only_the_fewest_points_are_spread_so_that_dense_curls_keep_their_edges) {
    // A lone sample: spread while its pixel would hold fewer than 16 points, put otherwise (its
    // own pixel lit, and at 2 x 2 samples the filter's reach into the pixels beside it).
    // clang-format off
    const struct {
        std::uint32_t count;
        int oversample;
        bool spread;
    } cases[] = {
        {1, 1, true},
        {15, 1, true},
        {16, 1, false},
        {700, 1, false},  // spread by a pixel and more before
        {3, 2, true},     // 12 a pixel
        {4, 2, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        const int side = 21 * c.oversample, middle = 10 * c.oversample;
        const view_marks marks = counts_of(
            side, side, [&](int column, int row) { return column == middle && row == middle ? c.count : 0u; });
        shading tone;
        tone.oversample = c.oversample;
        const std::vector<std::uint8_t> picture = platform::shaded_picture(marks, white, tone);
        int lit = 0;
        for (std::size_t n = 0; n < picture.size(); n += 3) lit += picture[n] > 0;
        EXPECT_EQ(lit > 4, c.spread) << c.count << " points at " << c.oversample << " x " << c.oversample << ": "
                                     << lit;
    }
}

TEST(shading, a_view_takes_as_many_samples_a_pixel_as_fit_where_views_do) {
    // clang-format off
    const struct {
        int asked, width, height, fitted;
    } cases[] = {
        {4, 1000, 800, 4},
        {4, 5000, 3000, 3},  // 15000 samples across, where 20000 would not fit
        {2, 3000, 9000, 1},
        {1, 100, 100, 1},
        {3, 16384, 16384, 1},
    };
    // clang-format on
    for (const auto& c : cases) {
        shading tone;
        tone.oversample = c.asked;
        tone.gamma = 3;
        const shading fitted = platform::samples_fitted(tone, view{{0, 0, 1, 1}, c.width, c.height});
        EXPECT_EQ(fitted.oversample, c.fitted) << c.asked << " at " << c.width << " x " << c.height;
        EXPECT_EQ(fitted.gamma, 3);
    }
}

}  // namespace
