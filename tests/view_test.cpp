// Views: the rule that puts a plane point in a pixel, the rectangle fitted to a picture's shape,
// the option's text, and the run's points walked again into a view, against the plain loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "platform/session.h"
#include "platform/view.h"
#include "tests/reference_tree.h"
#include "tree/draw.h"
#include "tree/table.h"

namespace {

using platform::plane_rect;
using platform::view;

TEST(view, a_pixel_holds_its_left_and_top_edges_and_not_its_right_and_bottom_ones) {
    // Four pixels across 0 <= x < 1 and four down 0 < y <= 1: a quarter each way.
    const platform::view_mapping mapping(view{{0, 0, 1, 1}, 4, 4});
    const struct {
        float x, y;
        std::int64_t pixel;
    } cases[] = {
        {0.0f, 1.0f, 0},        // the top left corner is the first pixel's
        {0.25f, 1.0f, 1},       // a left edge belongs to its pixel
        {0.24f, 0.76f, 0},
        {0.24f, 0.75f, 4},      // y = 0.75 is the top of the second row
        {0.99f, 0.01f, 15},
        {1.0f, 0.5f, -1},       // x1 is outside
        {0.5f, 0.0f, -1},       // and so is y0
        {-0.01f, 0.5f, -1},
        {0.5f, 1.01f, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(mapping.pixel_of(c.x, c.y), c.pixel) << c.x << ", " << c.y;
}

TEST(view, a_rectangle_is_widened_about_its_centre_to_the_pictures_shape) {
    const struct {
        plane_rect asked;
        int width, height;
        plane_rect fitted;
    } cases[] = {
        {{0, 0, 1, 1}, 200, 100, {-0.5, 0, 1.5, 1}},
        {{0, 0, 1, 1}, 100, 200, {0, -0.5, 1, 1.5}},
        {{-2, 1, 2, 4}, 400, 300, {-2, 1, 2, 4}},  // its shape already
    };
    for (const auto& c : cases) {
        const plane_rect got = platform::fitted_to(c.asked, c.width, c.height);
        EXPECT_DOUBLE_EQ(got.x0, c.fitted.x0);
        EXPECT_DOUBLE_EQ(got.y0, c.fitted.y0);
        EXPECT_DOUBLE_EQ(got.x1, c.fitted.x1);
        EXPECT_DOUBLE_EQ(got.y1, c.fitted.y1);
    }
}

TEST(view, its_option_text_reads_back_as_the_same_rectangle) {
    for (const plane_rect& rect : {platform::whole_screen(), plane_rect{-0.1, 0.3, 1e-9, 0.45}, plane_rect{0.1f, 0.2f, 0.30000001f, 0.4f}}) {
        const auto read = platform::read_rect(platform::rect_text(rect));
        ASSERT_TRUE(read) << platform::rect_text(rect);
        EXPECT_EQ(read->x0, rect.x0);
        EXPECT_EQ(read->y0, rect.y0);
        EXPECT_EQ(read->x1, rect.x1);
        EXPECT_EQ(read->y1, rect.y1);
    }
    EXPECT_EQ(platform::rect_text({-0.5, 0, 0.25, 1e-3}), "-0.5,0,0.25,0.001");
    for (const char* text : {"1,2,3", "1,2,3,4,5", "1,,3,4", "inf,0,1,1", "0x1p3,0,1,1", " 1,2,3,4", "1,2,3,4 ", "1e,2,3,4", ".,1,2,3"})
        EXPECT_FALSE(platform::read_rect(text)) << text;
    EXPECT_TRUE(platform::read_rect("+1,-2.5,3.,.4e1"));
}

std::set<std::int64_t> plain_view(std::uint32_t count, const view& shown) {
    const plane_rect& r = shown.rect;
    return reference::view_pixels(count, r.x0, r.y0, r.x1, r.y1, shown.width, shown.height);
}

TEST(view, lights_exactly_the_pixels_of_the_points_of_the_plain_loop) {
    constexpr std::uint32_t count = 300000;
    // The whole screen, most of the tree, and a thousand times the screen's width around one
    // of the run's points (a branch tip, most of them are).
    const plane_rect screen = platform::whole_screen();
    float tip_x = 0, tip_y = 0;
    std::uint32_t seen = 0;
    reference::for_each_point(count, [&](float x, float y, long, long) {
        if (++seen == count / 2) tip_x = x, tip_y = y;
    });
    const double tip_half = (screen.x1 - screen.x0) / 2000;
    const view views[] = {
        {screen, 640, 480},
        {{-0.25, 0.0, 0.25, 0.45}, 1000, 900},
        {{tip_x - tip_half, tip_y - tip_half * 0.75, tip_x + tip_half, tip_y + tip_half * 0.75}, 400, 300},
    };
    for (const view& shown : views) {
        platform::session run;
        platform::view_marks marks(shown, false);
        tree::set_transform_table();
        tree::image_draw(14, count);
        // The walker the drawing gave the run, as the run's outputs call it.
        std::set<std::int64_t> lit;
        platform::view_marks counted(shown, true);
        run.walk_view(marks);
        run.walk_view(counted);
        std::uint64_t points = 0;
        for (std::int64_t n = 0; n < std::int64_t{shown.width} * shown.height; ++n) {
            if (marks.lit(n)) lit.insert(n);
            EXPECT_EQ(marks.lit(n), counted.count(n) > 0) << n;
            points += counted.count(n);
        }
        const std::set<std::int64_t> expected = plain_view(count, shown);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(lit, expected) << shown.width << " x " << shown.height;
        // The whole tree lies on the screen: every point is counted there.
        if (shown.rect.x0 == screen.x0) {
            EXPECT_EQ(points, count);
        }
    }
}

}  // namespace
