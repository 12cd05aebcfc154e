// Views: the rule that puts a plane point in a pixel, the rectangle fitted to a picture's shape,
// the option's text, and the run's points walked again into a view, against the plain loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "platform/services/random.h"
#include "platform/session/session.h"
#include "platform/view/gesture.h"
#include "platform/view/view.h"
#include "tests/reference_tree.h"
#include "tree/draw.h"
#include "tree/file_scope.h"
#include "tree/table.h"

namespace {

using platform::plane_rect;
using platform::view;

TEST(view, a_pixel_holds_its_left_and_top_edges_and_not_its_right_and_bottom_ones) {
    // Four pixels across 0 <= x < 1 and four down 0 < y <= 1: a quarter each way.
    const platform::view_mapping mapping(view{{0, 0, 1, 1}, 4, 4});
    // clang-format off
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
    // clang-format on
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
    for (const plane_rect& rect :
         {platform::whole_screen(), plane_rect{-0.1, 0.3, 1e-9, 0.45}, plane_rect{0.1f, 0.2f, 0.30000001f, 0.4f}}) {
        const auto read = platform::read_rect(platform::rect_text(rect));
        ASSERT_TRUE(read) << platform::rect_text(rect);
        EXPECT_EQ(read->x0, rect.x0);
        EXPECT_EQ(read->y0, rect.y0);
        EXPECT_EQ(read->x1, rect.x1);
        EXPECT_EQ(read->y1, rect.y1);
    }
    EXPECT_EQ(platform::rect_text({-0.5, 0, 0.25, 1e-3}), "-0.5,0,0.25,0.001");
    for (const char* text :
         {"1,2,3", "1,2,3,4,5", "1,,3,4", "inf,0,1,1", "0x1p3,0,1,1", " 1,2,3,4", "1,2,3,4 ", "1e,2,3,4", ".,1,2,3"})
        EXPECT_FALSE(platform::read_rect(text)) << text;
    EXPECT_TRUE(platform::read_rect("+1,-2.5,3.,.4e1"));
}

TEST(view, its_bounds_keep_every_rectangle_drawable_and_the_search_for_an_edge_ends) {
    // clang-format off
    const struct {
        plane_rect rect;
        bool within;
    } cases[] = {
        {platform::whole_screen(), true},
        {{-500, -500, 500, 500}, true},           // the widest
        {{-500, -500, 500.001, 500}, false},
        {{999999, 0, 1000000, 1}, true},          // the farthest
        {{999999, 0, 1000000.001, 1}, false},
        {{0, 0, 1e-300, 1e-300}, true},           // narrow is harmless
        {{1, 0, 1, 1}, false},                    // no area
        {{0, 0, INFINITY, 1}, false},
        {{0, NAN, 1, 1}, false},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(platform::within_bounds(c.rect), c.within) << platform::rect_text(c.rect);
    // Beyond them the sums of the exact test overflow; the search for the edge still ends, near
    // the guess.
    EXPECT_NEAR(platform::exact_floor(0, -1e308, 16384, 1e308, -1e308, 5), 5, 2);
    EXPECT_NEAR(platform::exact_floor(1e300, -1e300, 64, 1e300, -1e300, 63), 63, 2);
    // Within them it is exact: 3 (1 - 0) / (3 - 0) is 1, though a double quotient may say 0.99...
    EXPECT_EQ(platform::exact_floor(1, 0, 3, 3, 0, 0), 1);
    EXPECT_EQ(platform::exact_floor(1, 0, 3, 3, 0, 1), 1);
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
        // As many points held, lit or counted, as the counts add up to.
        EXPECT_EQ(marks.points_held(), points) << shown.width << " x " << shown.height;
        EXPECT_EQ(counted.points_held(), points) << shown.width << " x " << shown.height;
        EXPECT_EQ(marks.lit_pixels(), expected.size()) << shown.width << " x " << shown.height;
        EXPECT_EQ(counted.lit_pixels(), expected.size()) << shown.width << " x " << shown.height;
        // The whole tree lies on the screen: every point is counted there.
        if (shown.rect.x0 == screen.x0) {
            EXPECT_EQ(points, count);
        }
    }
}

TEST(view, a_shaded_view_counts_each_point_once_in_the_workers_own_counts_and_in_shared_ones) {
    // Counted by the workers in bytes of their own (a byte runs over in the whole screen's few
    // pixels) and, where no worker may have its own (a poster), in sorted blocks added to the
    // shared counts: either way each pixel holds as many points as the plain loop puts there.
    constexpr std::uint32_t count = 3000000;
    const view views[] = {
        {platform::whole_screen(), 64, 48},
        {{-0.25, 0.0, 0.25, 0.45}, 1000, 900},
    };
    for (const view& shown : views) {
        const plane_rect& r = shown.rect;
        const std::map<std::int64_t, std::uint64_t> expected =
            reference::view_counts(count, r.x0, r.y0, r.x1, r.y1, shown.width, shown.height);
        for (const std::uint64_t own_counts : {std::uint64_t{256} << 20, std::uint64_t{0}}) {
            platform::session run;
            tree::start_afresh(14);
            engine::engine_settings settings;
            settings.own_counts = own_counts;
            settings.threads = 4;
            platform::view_marks counted(shown, true);
            engine::walk_view(tree::current_table(), platform::rand_state(), count, counted, {}, settings);
            std::map<std::int64_t, std::uint64_t> found;
            std::uint64_t points = 0, in_view = 0;
            for (std::int64_t n = 0; n < std::int64_t{shown.width} * shown.height; ++n) {
                if (counted.count(n)) found[n] = counted.count(n);
                points += counted.count(n);
            }
            for (const auto& [pixel, many] : expected) in_view += many;
            EXPECT_EQ(points, in_view) << shown.width << " x " << shown.height << ", own counts " << own_counts;
            EXPECT_EQ(counted.points_held(), in_view)
                << shown.width << " x " << shown.height << ", own counts " << own_counts;
            EXPECT_TRUE(found == expected) << shown.width << " x " << shown.height << ", own counts " << own_counts;
            if (shown.width == 64) {
                EXPECT_EQ(in_view, count);  // the whole tree is on the screen
            }
        }
    }
}

}  // namespace

namespace {

using platform::view_gesture;

view_gesture zoom(double x, double y, double factor, int width = 640, int height = 480) {
    return {view_gesture::kind::zoom, x, y, factor, width, height};
}
view_gesture pan(double x, double y) { return {view_gesture::kind::pan, x, y, 1, 640, 480}; }

// The plane point at (x, y) of the picture (shares of its width and height) in `shown`.
std::pair<double, double> plane_at(const view& shown, double x, double y) {
    return {shown.rect.x0 + x * (shown.rect.x1 - shown.rect.x0), shown.rect.y1 - y * (shown.rect.y1 - shown.rect.y0)};
}

TEST(gestures, a_zoom_holds_the_point_under_the_pointer_and_stops_at_the_bounds) {
    // From the screen: the whole screen at the picture's size, 1.25 times closer about (0.3, 0.7).
    const std::optional<view> closer = platform::after_gesture(std::nullopt, zoom(0.3, 0.7, 1.25));
    ASSERT_TRUE(closer);
    const view whole{platform::fitted_to(platform::whole_screen(), 640, 480), 640, 480};
    const auto before = plane_at(whole, 0.3, 0.7), after = plane_at(*closer, 0.3, 0.7);
    EXPECT_NEAR(after.first, before.first, 1e-15);
    EXPECT_NEAR(after.second, before.second, 1e-15);
    EXPECT_NEAR((whole.rect.x1 - whole.rect.x0) / (closer->rect.x1 - closer->rect.x0), 1.25, 1e-12);
    // Out, and out: no wider than the widest, however many notches; in, no narrower than the
    // narrowest; the last view within the bounds stays.
    std::optional<view> shown = closer;
    for (int notch = 0; notch < 5000; ++notch) shown = platform::after_gesture(shown, zoom(0.5, 0.5, 0.8));
    ASSERT_TRUE(shown);
    EXPECT_LE(shown->rect.x1 - shown->rect.x0, platform::widest_view);
    EXPECT_GT(shown->rect.x1 - shown->rect.x0, platform::widest_view / 1.25);
    EXPECT_TRUE(platform::within_bounds(shown->rect));
    for (int notch = 0; notch < 5000; ++notch) shown = platform::after_gesture(shown, zoom(0.5, 0.5, 1.25));
    EXPECT_GE(shown->rect.x1 - shown->rect.x0, platform::narrowest_view);
    EXPECT_LT(shown->rect.x1 - shown->rect.x0, platform::narrowest_view * 1.25);
    // A view narrower than the narrowest (the tree itself's, shown again of the run's points):
    // a zoom in leaves it as it is, a zoom out widens it.
    const view deeper{{0.1, 0.3, 0.1 + 1e-12, 0.3 + 0.75e-12}, 640, 480};
    EXPECT_EQ(platform::rect_text(platform::after_gesture(deeper, zoom(0.5, 0.5, 1.25))->rect),
              platform::rect_text(deeper.rect));
    const double wider = platform::after_gesture(deeper, zoom(0.5, 0.5, 0.8))->rect.x1 -
                         platform::after_gesture(deeper, zoom(0.5, 0.5, 0.8))->rect.x0;
    EXPECT_NEAR(wider, 1.25e-12, 1e-15);
    // Nonsense stays as it was: no factor, no area, or larger than any view.
    for (const view_gesture& nonsense :
         {zoom(0.5, 0.5, 0), zoom(0.5, 0.5, NAN), zoom(0.5, 0.5, 2, 0, 480), zoom(0.5, 0.5, 2, 640, 20000)})
        EXPECT_EQ(platform::rect_text(platform::after_gesture(closer, nonsense)->rect),
                  platform::rect_text(closer->rect));
}

TEST(gestures, pans_add_up_and_stop_at_the_farthest_coordinate) {
    const std::optional<view> start = platform::after_gesture(std::nullopt, zoom(0.5, 0.5, 1));
    // A hundred moves of a pixel each are a move of a hundred pixels.
    std::vector<view_gesture> moves(100, pan(1.0 / 640, 1.0 / 480));
    const std::optional<view> moved = platform::after_gestures(start, moves);
    const double across = start->rect.x1 - start->rect.x0, down = start->rect.y1 - start->rect.y0;
    EXPECT_NEAR(moved->rect.x0, start->rect.x0 - across * 100 / 640, across / 640 / 1000);
    EXPECT_NEAR(moved->rect.y1, start->rect.y1 + down * 100 / 480, down / 480 / 1000);
    // Widest, then ever farther away: the view stops within the farthest coordinate.
    std::optional<view> far = start;
    for (int notch = 0; notch < 40; ++notch) far = platform::after_gesture(far, zoom(0.5, 0.5, 0.8));
    for (int drag = 0; drag < 100000; ++drag) far = platform::after_gesture(far, pan(-1, 0));
    EXPECT_TRUE(platform::within_bounds(far->rect));
    EXPECT_GT(far->rect.x1, platform::farthest_coordinate - 2 * platform::widest_view);
}

TEST(gestures, in_and_out_again_and_the_whole_screen_in_one_batch) {
    const std::optional<view> start = platform::after_gesture(std::nullopt, zoom(0.4, 0.6, 1.25));
    std::vector<view_gesture> storm;
    for (int notch = 0; notch < 500; ++notch) {
        storm.push_back(zoom(0.4, 0.6, 1.25));
        storm.push_back(zoom(0.4, 0.6, 0.8));
    }
    const std::optional<view> after = platform::after_gestures(start, storm);
    ASSERT_TRUE(after);
    const double across = start->rect.x1 - start->rect.x0;
    EXPECT_NEAR(after->rect.x0, start->rect.x0, across * 1e-9);
    EXPECT_NEAR(after->rect.x1, start->rect.x1, across * 1e-9);
    // The screen within a batch, then a notch: a view from the screen again.
    storm.push_back({view_gesture::kind::whole});
    EXPECT_FALSE(platform::after_gestures(start, storm));
    storm.push_back(zoom(0.4, 0.6, 1.25));
    EXPECT_EQ(platform::rect_text(platform::after_gestures(start, storm)->rect), platform::rect_text(start->rect));
    // A resize to a long thin window keeps within the widest view.
    std::optional<view> wide = start;
    for (int notch = 0; notch < 40; ++notch) wide = platform::after_gesture(wide, zoom(0.5, 0.5, 0.8));
    const std::optional<view> thin = platform::after_gesture(wide, {view_gesture::kind::resize, 0, 0, 1, 16000, 10});
    ASSERT_TRUE(thin);
    EXPECT_EQ(thin->width, 16000);
    EXPECT_TRUE(platform::within_bounds(thin->rect));
}

}  // namespace

namespace {

using platform::view;
using platform::view_gesture;

// The plane point at (x, y) of the picture in `shown`.
std::pair<double, double> point_at(const view& shown, double x, double y) {
    return {shown.rect.x0 + x * (shown.rect.x1 - shown.rect.x0), shown.rect.y1 - y * (shown.rect.y1 - shown.rect.y0)};
}

TEST(gestures, zooms_and_pans_added_up_do_what_they_did_in_turn) {
    const view start = *platform::after_gesture(std::nullopt, {view_gesture::kind::zoom, 0.5, 0.5, 3, 800, 600});
    // A slow pinch: 200 steps of 1.3 %, the fingers' middle drifting; notches at two points;
    // a drag's moves; all in one gesture, as the report queue and the page add them up.
    std::vector<view_gesture> steps;
    for (int step = 0; step < 200; ++step) {
        view_gesture pinch{view_gesture::kind::zoom, 0.3 + step * 0.001, 0.6, 1.013, 800, 600};
        pinch.pan_x = 0.001;
        pinch.pan_y = -0.0005;
        steps.push_back(pinch);
    }
    steps.push_back({view_gesture::kind::zoom, 0.9, 0.1, 0.8, 800, 600});
    steps.push_back({view_gesture::kind::pan, 0.01, 0.02, 1, 800, 600});
    steps.push_back({view_gesture::kind::zoom, 0.2, 0.7, 1.25, 800, 600});
    view_gesture added = steps[0];
    for (std::size_t step = 1; step < steps.size(); ++step)
        ASSERT_TRUE(platform::add_gesture(added, steps[step])) << step;
    const view one_by_one = *platform::after_gestures(start, steps), at_once = *platform::after_gesture(start, added);
    const double across = one_by_one.rect.x1 - one_by_one.rect.x0;
    EXPECT_NEAR(at_once.rect.x0, one_by_one.rect.x0, across * 1e-9);
    EXPECT_NEAR(at_once.rect.x1, one_by_one.rect.x1, across * 1e-9);
    EXPECT_NEAR(at_once.rect.y1, one_by_one.rect.y1, across * 1e-9);
    // What cannot be added: another area's, the screen, a resize.
    view_gesture pan{view_gesture::kind::pan, 0.1, 0, 1, 800, 600};
    EXPECT_FALSE(platform::add_gesture(pan, {view_gesture::kind::pan, 0.1, 0, 1, 640, 480}));
    EXPECT_FALSE(platform::add_gesture(pan, {view_gesture::kind::whole}));
    EXPECT_FALSE(platform::add_gesture(pan, {view_gesture::kind::resize, 0, 0, 1, 800, 600}));
    EXPECT_DOUBLE_EQ(pan.x, 0.1);
}

TEST(gestures, a_pinch_keeps_the_point_under_the_fingers_under_them) {
    // Two fingers 200 px apart on an 800 x 600 picture part to 400 px, fast, one finger moving
    // at a time as touch events come: each step zooms about the old middle and moves it to the
    // new one, and the plane point first between them ends between them.
    const view start = *platform::after_gesture(std::nullopt, {view_gesture::kind::zoom, 0.5, 0.5, 2, 800, 600});
    double a = 300, b = 500;  // the fingers' x, in pixels, at y = 300
    const auto held = point_at(start, (a + b) / 2 / 800, 0.5);
    std::optional<view> shown = start;
    for (int step = 0; step < 10; ++step) {
        const bool left = step % 2 == 0;
        const double before_middle = (a + b) / 2, before_apart = b - a;
        (left ? a : b) += left ? -20 : 20;
        view_gesture pinch{view_gesture::kind::zoom, before_middle / 800, 0.5, (b - a) / before_apart, 800, 600};
        pinch.pan_x = ((a + b) / 2 - before_middle) / 800;
        shown = platform::after_gesture(shown, pinch);
    }
    const auto now = point_at(*shown, (a + b) / 2 / 800, 0.5);
    const double pixel = (shown->rect.x1 - shown->rect.x0) / 800;
    EXPECT_NEAR(now.first, held.first, pixel);
    EXPECT_NEAR(now.second, held.second, pixel);
    EXPECT_NEAR((start.rect.x1 - start.rect.x0) / (shown->rect.x1 - shown->rect.x0), 2.0, 1e-9);
}

TEST(view_marks, resampled_moves_and_scales_a_picture) {
    // A 4 x 2 picture, one pixel lit, twice as close about its own top left quarter.
    const view from{{0, 0, 4, 2}, 4, 2};
    platform::view_marks marks(from, false);
    marks.add_shared(1);  // x in [1, 2), y in (1, 2]
    const platform::view_marks closer = marks.resampled({{0, 1, 2, 2}, 4, 2});
    std::vector<int> lit;
    for (int pixel = 0; pixel < 8; ++pixel)
        if (closer.lit(pixel)) lit.push_back(pixel);
    EXPECT_EQ(lit, (std::vector<int>{2, 3, 6, 7}));
    // Outside the picture before: nothing.
    const platform::view_marks beside = marks.resampled({{10, 10, 14, 12}, 4, 2});
    for (int pixel = 0; pixel < 8; ++pixel) EXPECT_FALSE(beside.lit(pixel));
}

}  // namespace
