/*
 * Checks the drawing of the tree from its table of maps to the finished screen. The table tests
 * call set_transform_table() and read the file-scope values; the drawing tests call image_draw()
 * and compare pixels and the variables it leaves behind. Those variables outlive a session, so
 * start_afresh() comes before a drawing that is compared. A drawing in parts is held against a
 * serial one in the same way.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/screen/screen.h"
#include "platform/services/graphics.h"
#include "platform/services/random.h"
#include "platform/session/session.h"
#include "platform/view/view.h"
#include "tests/expected_picture.h"
#include "tests/reference_tree.h"
#include "tree/draw.h"
#include "tree/file_scope.h"
#include "tree/table.h"

namespace {

// Every test draws in a run of its own, from the generator's first state on an empty screen.
class drawing : public ::testing::Test {
protected:
    // Runs after the fixture is constructed, so a session exists by the time start_afresh() is
    // called. Tests that loop call it again between drawings.
    void SetUp() override { tree::start_afresh(); }
    int lit_pixels() const {
        int lit = 0;
        for (auto pixel : run.screen()) lit += pixel != 0;
        return lit;
    }
    platform::session run;
};

TEST(transform_table, thresholds_pick_the_next_map_from_their_own_value_on) {
    tree::set_transform_table();
    // Both sides of the inner thresholds: 1637 is below p[0] = 1638 and picks map 0, 1638 picks
    // map 1. 32767 equals the last threshold and still picks map 3, as there is no map after it.
    const struct {
        int j, map;
    } cases[] = {{0, 0}, {1637, 0}, {1638, 1}, {6552, 1}, {6553, 2}, {19659, 2}, {19660, 3}, {32767, 3}};
    for (const auto& c : cases) EXPECT_EQ(tree::pick_map(c.j), c.map) << "j = " << c.j;
}

TEST(transform_table, holds_the_floats_nearest_the_decimals_and_the_plane_scaling) {
    tree::set_transform_table();
    using namespace tree::file_scope;
    // The table as decimals; each coefficient must be the float nearest its decimal: neither
    // neighbouring float is closer.
    const struct {
        const char* name;
        const float* row;
        const char* decimals[4];
    } rows[] = {{"a", a, {"0", "0.1", "0.42", "0.42"}}, {"b", b, {"0", "0", "-0.42", "0.42"}},
                {"c", c, {"0", "0", "0.42", "-0.42"}},  {"d", d, {"0.5", "0.1", "0.42", "0.42"}},
                {"e", e, {"0", "0", "0", "0"}},         {"f", f, {"0", "0.2", "0.2", "0.2"}}};
    for (const auto& r : rows)
        for (int map = 0; map < 4; ++map) {
            // Distances are taken in long double, since rounding them to float could hide which
            // neighbour is nearer. The next float up and the next one down suffice, as others lie
            // further away.
            const long double decimal = std::strtold(r.decimals[map], nullptr);
            const float value = r.row[map];
            const long double off = std::fabs(static_cast<long double>(value) - decimal);
            for (const float toward : {INFINITY, -INFINITY})
                EXPECT_LE(off, std::fabs(static_cast<long double>(std::nextafter(value, toward)) - decimal))
                    << r.name << "[" << map << "]";
        }
    const std::int16_t thresholds[4] = {1638, 6553, 19660, 32767};
    for (int map = 0; map < 4; ++map) EXPECT_EQ(p[map], thresholds[map]) << map;
    EXPECT_EQ(xscale, 750);
    EXPECT_EQ(yscale, 750);
    EXPECT_EQ(xoffset, 0);
    EXPECT_EQ(yoffset, -160);
}

TEST(transform_table, hands_a_view_the_plotting_window_through_the_scaling) {
    platform::set_whole_screen({});
    tree::set_transform_table();
    // -320 <= px < 320 and -240 <= py < 240, at px = 750 x and py = 750 y - 160.
    const platform::plane_rect whole = platform::whole_screen();
    EXPECT_EQ(whole.x0, -320.0 / 750);
    // The offset is undone before the scale: (-240 + 160) / 750 for the lower edge, (240 + 160) /
    // 750 for the upper.
    EXPECT_EQ(whole.y0, -80.0 / 750);
    EXPECT_EQ(whole.x1, 320.0 / 750);
    EXPECT_EQ(whole.y1, 400.0 / 750);
}

TEST(plots, maps_the_corners_and_the_centre_of_the_window) {
    // Columns here are px + 319, so -320 lands on -1, just off the left edge. Rows count downwards
    // while py grows upwards, and 480 steps of py share 350 rows: py = -160 is 117 rows below row
    // 175, and -240 gives 350, one past the last row.
    const struct {
        int px, py, column, row;
    } cases[] = {{0, 0, 319, 175},    {0, -1, 319, 176},   {-320, 0, -1, 175}, {319, 239, 638, 2},
                 {0, -240, 319, 350}, {0, -239, 319, 349}, {0, -160, 319, 292}};
    for (const auto& c : cases) {
        EXPECT_EQ(engine::plot_column(c.px), c.column) << c.px;
        EXPECT_EQ(engine::plot_row(c.py), c.row) << c.py;
    }
}

TEST_F(drawing, a_count_of_one_sets_the_foot_of_the_trunk) {
    tree::image_draw(14, 1);
    // The start (0, 0) becomes px = 0, py = -160, which is column 319, row 292. The number drawn
    // is 41, below 1638, so map 0 is applied; it halves y, and 0 stays 0. i ends one past the
    // count.
    EXPECT_EQ(platform::screen_at(run.screen(), 319, 292), 14);
    EXPECT_EQ(lit_pixels(), 1);
    EXPECT_EQ(tree::file_scope::j, 41);
    EXPECT_EQ(tree::file_scope::k, 0);
    EXPECT_EQ(tree::file_scope::x, 0.0f);
    EXPECT_EQ(tree::file_scope::y, 0.0f);
    EXPECT_EQ(tree::file_scope::i, 2u);
}

TEST_F(drawing, a_count_of_zero_sets_nothing_and_draws_no_number) {
    tree::image_draw(14, 0);
    EXPECT_EQ(lit_pixels(), 0);
    EXPECT_EQ(run.rand_state(), 1u);
}

TEST_F(drawing, colours_outside_the_palette_draw_in_white_and_zero_in_the_background) {
    const struct {
        std::int64_t colour;
        int expected;
    } cases[] = {{0, 0}, {16, 15}, {-1, 15}, {7, 7}};
    for (const auto& c : cases) {
        SetUp();
        tree::image_draw(c.colour, 1);
        EXPECT_EQ(platform::screen_at(run.screen(), 319, 292), c.expected) << "colour " << c.colour;
    }
}

TEST_F(drawing, matches_a_plain_evaluation_pixel_for_pixel) {
    for (std::uint32_t count : {2u, 10u, 1000u, 32767u, 250000u}) {
        // The reference is given just a count and a colour, so the drawing has to begin again from
        // the first state for each count.
        SetUp();
        tree::image_draw(9, count);
        const auto expected = reference::tree_picture(count, 9);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), run.screen().begin())) << "count " << count;
        EXPECT_EQ(tree::file_scope::i, count + 1);
    }
}

TEST_F(drawing, never_leaves_the_box_of_the_tree) {
    tree::image_draw(15, 300000);
    EXPECT_EQ(expected::lit_outside_the_tree(run.screen()), 0);
    EXPECT_GT(lit_pixels(), 5000);
}

}  // namespace

namespace {

// Notes the progress of each stop of a drawing in parts.
class stop_noting_backend final : public platform::backend {
public:
    void drawing_progress(std::uint64_t done, std::uint64_t) override { stops.push_back(done); }
    // Static, since the backend is handed over to the session and the test keeps no pointer to it.
    // It carries over between counts, hence the clear() before each drawing in parts.
    static inline std::vector<std::uint64_t> stops;
};

TEST(drawing_in_parts, leaves_the_picture_and_the_state_of_one_plain_run) {
    // A recording's parts: from one iteration on for a short count; from 256 to more than a
    // million for a long one, the long parts on all cores.
    for (const std::uint32_t count : {500u, 3000000u}) {
        SCOPED_TRACE(count);
        platform::screen_pixels plain_screen;
        float x, y;
        std::uint32_t state, i;
        std::int16_t j, k;
        {
            // The plain run ends with this block, before the session in parts begins, and
            // start_afresh() then resets the file-scope variables. What is to be compared is
            // therefore copied out first.
            platform::session plain;
            tree::start_afresh();
            tree::draw_serial(count, 15);
            plain_screen = plain.screen();
            x = tree::file_scope::x, y = tree::file_scope::y;
            state = plain.rand_state(), i = tree::file_scope::i;
            j = tree::file_scope::j, k = tree::file_scope::k;
        }
        stop_noting_backend::stops.clear();
        platform::session_settings in_frames;
        in_frames.plan = {0, true};
        platform::session in_parts(std::make_unique<stop_noting_backend>(), in_frames);
        tree::start_afresh();
        tree::image_draw(15, count);
        EXPECT_EQ(in_parts.screen(), plain_screen);
        EXPECT_EQ(tree::file_scope::x, x);
        EXPECT_EQ(tree::file_scope::y, y);
        EXPECT_EQ(in_parts.rand_state(), state);
        EXPECT_EQ(tree::file_scope::i, i);
        EXPECT_EQ(tree::file_scope::j, j);
        EXPECT_EQ(tree::file_scope::k, k);
        // Each stop reports its progress; the parts long enough for the engine report theirs as
        // shares of the whole too, which never go back.
        auto& stops = stop_noting_backend::stops;
        EXPECT_TRUE(std::is_sorted(stops.begin(), stops.end()));
        stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
        if (count <= 512) {
            std::vector<std::uint64_t> doublings;
            // For 500 these are 1, 2, 4 and so on to 256, then 500 itself. includes() allows
            // further stops between them.
            for (std::uint64_t stop = 1; stop < count; stop *= 2) doublings.push_back(stop);
            doublings.push_back(count);
            EXPECT_TRUE(std::includes(stops.begin(), stops.end(), doublings.begin(), doublings.end()));
        } else {
            ASSERT_FALSE(stops.empty());
            EXPECT_EQ(stops.front(), 256u);
            EXPECT_GE(stops.size(), 22u);  // a frame for each of its binary digits, at least
        }
        EXPECT_EQ(stops.back(), count);
    }
}

TEST(iteration_count, negative_counts_wrap_through_two_to_the_32) {
    // Counts are taken modulo 2^32: -1 becomes 4294967295 and -32768 becomes 4294967296 - 32768 =
    // 4294934528. 32768 stays as it is, so nothing is cut to 16 bits on the way.
    const struct {
        std::int64_t iter;
        std::uint32_t count;
    } cases[] = {{0, 0},
                 {1, 1},
                 {32767, 32767},
                 {32768, 32768},
                 {4294967295, 4294967295u},
                 {-1, 4294967295u},
                 {-4294967295, 1},
                 {-32768, 4294934528u}};
    for (const auto& c : cases) EXPECT_EQ(tree::iteration_count(c.iter), c.count) << c.iter;
}

}  // namespace
