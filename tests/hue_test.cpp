// The colour coordinate of --hue-by maps in the engine (engine/hue.h): its rule, found again
// from a generator's state alone, and hued marks holding exactly the points counted marks hold,
// for the run's points on every path and for the tree itself, with its branches apart in hue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/attractor.h"
#include "engine/engine.h"
#include "engine/hue.h"
#include "platform/services/random.h"
#include "platform/session/session.h"
#include "platform/view/view.h"
#include "tree/draw.h"
#include "tree/table.h"

namespace {

engine::walk_table tree_table() {
    tree::set_transform_table();
    return tree::current_table();
}

TEST(hue, each_step_moves_the_coordinate_halfway_to_its_maps_place_and_the_state_alone_finds_it) {
    const engine::walk_table table = tree_table();
    constexpr std::uint32_t start = 12345;
    std::uint32_t state = start;
    std::uint64_t hue = 0;
    std::vector<double> seen;
    engine::walk_hued(table, {0.0f, 0.0f}, state, hue, 150, [&](engine::walk_point, double c) { seen.push_back(c); });
    // The same walk as the generator's definition writes it, the coordinate in doubles.
    std::uint32_t s = start;
    double c = 0;
    for (std::size_t n = 0; n < seen.size(); ++n) {
        s = s * 214013u + 2531011u;
        const int j = static_cast<int>(s >> 16 & 32767);
        const int map = (j >= table.p0) + (j >= table.p1) + (j >= table.p2);
        c = (c + map / 3.0) / 2;
        EXPECT_NEAR(seen[n], c, 1e-12) << n;
    }
    // Found from the state after each step: within the run's first 64 steps, and after them.
    std::uint32_t after = start;
    for (std::size_t n = 0; n < seen.size(); ++n) {
        after = after * 214013u + 2531011u;
        EXPECT_NEAR(engine::hue_value(engine::hue_at(table, start, after)), seen[n], 1e-12) << n;
    }
    EXPECT_EQ(engine::hue_at(table, start, start), 0u);
}

// The mean coordinate of the lit pixels of `marks` left of x = 0, and right of it.
std::pair<double, double> mean_hues_by_side(const platform::view_marks& marks) {
    const platform::view& shown = marks.shown();
    double sums[2] = {}, counts[2] = {};
    for (int row = 0; row < shown.height; ++row)
        for (int column = 0; column < shown.width; ++column) {
            const std::int64_t pixel = std::int64_t{row} * shown.width + column;
            const double x = shown.rect.x0 + (column + 0.5) * (shown.rect.x1 - shown.rect.x0) / shown.width;
            if (marks.count(pixel) == 0 || std::fabs(x) < 0.02) continue;  // the trunk's is neither side's
            sums[x > 0] += marks.hue(pixel);
            ++counts[x > 0];
        }
    return {sums[0] / counts[0], sums[1] / counts[1]};
}

TEST(hue, hued_marks_hold_the_points_of_counted_marks_on_every_path) {
    tree::set_transform_table();
    const platform::view shown{platform::whole_screen(), 96, 72};
    engine::engine_settings redone;
    redone.warm_up = 0;  // chunks that start wrong: the view is walked again on this thread
    redone.chunk = 50000;
    redone.threads = 3;
    const struct {
        const char* name;
        std::uint32_t count;
        engine::engine_settings settings;
    } paths[] = {
        {"one thread", 100000, {}},
        {"every core", 3000000, {}},
        {"three threads", 600000,
         [] {
             engine::engine_settings three;
             three.threads = 3;
             return three;
         }()},
        {"done again", 600000, redone},
    };
    platform::session run;
    for (const auto& path : paths) {
        platform::view_marks counted(shown, true), hued(shown, true, true), lit(shown, false);
        for (platform::view_marks* marks : {&counted, &hued, &lit}) {
            tree::start_afresh(15);
            engine::walk_view(tree::current_table(), platform::rand_state(), path.count, *marks, {}, path.settings);
        }
        ASSERT_TRUE(hued.hued());
        EXPECT_EQ(hued.points_held(), counted.points_held()) << path.name;
        for (std::int64_t pixel = 0; pixel < std::int64_t{shown.width} * shown.height; ++pixel) {
            ASSERT_EQ(hued.count(pixel), counted.count(pixel)) << path.name << ", pixel " << pixel;
            ASSERT_EQ(lit.lit(pixel), counted.lit(pixel)) << path.name << ", pixel " << pixel;
            ASSERT_GE(hued.hue(pixel), 0.0f) << path.name;
            ASSERT_LE(hued.hue(pixel), 1.0f) << path.name;
        }
        const auto [left, right] = mean_hues_by_side(hued);
        EXPECT_GT(std::fabs(left - right), 0.08) << path.name << ": " << left << " and " << right;
    }
}

TEST(hue, the_tree_itself_hued_has_its_plain_counts_and_its_branches_apart) {
    const engine::walk_table table = tree_table();
    const platform::view shown{platform::whole_screen(), 160, 120};
    platform::view_marks counted(shown, true), hued(shown, true, true);
    engine::draw_attractor(table, counted);
    engine::draw_attractor(table, hued);
    for (std::int64_t pixel = 0; pixel < std::int64_t{shown.width} * shown.height; ++pixel)
        ASSERT_EQ(hued.count(pixel), counted.count(pixel)) << pixel;
    const auto [left, right] = mean_hues_by_side(hued);
    EXPECT_GT(std::fabs(left - right), 0.08) << left << " and " << right;
    // The run's points, walked long, agree with it on each side.
    platform::session run;
    platform::view_marks points(shown, true, true);
    tree::start_afresh(15);
    engine::walk_view(table, platform::rand_state(), 20000000, points);
    const auto [run_left, run_right] = mean_hues_by_side(points);
    EXPECT_NEAR(run_left, left, 0.02);
    EXPECT_NEAR(run_right, right, 0.02);
}

}  // namespace
