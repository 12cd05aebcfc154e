// The tree itself (engine/attractor.h): its region, its faithfulness to the longest run, its
// determinism and its self-similarity at depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/attractor.h"
#include "engine/engine.h"
#include "platform/services/random.h"
#include "platform/session/session.h"
#include "platform/session/view_explorer.h"
#include "platform/view/shading.h"
#include "platform/view/view.h"
#include "tree/draw.h"
#include "tree/table.h"

namespace {

constexpr int colour = 15;

engine::walk_table tree_table() {
    tree::set_transform_table();
    return tree::current_table();
}

// The view of `width` x `height` pixels centred on (x, y), `magnification` times closer than
// the whole screen, of its shape.
platform::view view_about(double x, double y, double magnification, int width, int height) {
    const platform::plane_rect whole = platform::whole_screen();
    const double across = (whole.x1 - whole.x0) / magnification / 2;
    const double down = across * height / width;
    return {{x - across, y - down, x + across, y + down}, width, height};
}

// A point of the tree: the fixed point of the composition of `word`'s maps, the first
// applied last, found by applying them over and over.
std::pair<double, double> on_the_tree(const engine::walk_table& t, std::initializer_list<int> word) {
    double x = 0, y = 0;
    for (int time = 0; time < 200; ++time)
        for (auto map = std::rbegin(word); map != std::rend(word); ++map) {
            const double next_x = t.a[*map] * x + t.b[*map] * y + t.e[*map];
            y = t.c[*map] * x + t.d[*map] * y + t.f[*map];
            x = next_x;
        }
    return {x, y};
}

// The brightness of each pixel (its first channel) of a shaded picture of `samples`.
std::vector<int> shaded(const platform::view_marks& samples, const platform::shading& tone) {
    platform::shaded_rows rows(samples, {255, 255, 255}, tone);
    std::vector<int> picture;
    std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(rows.width()));
    for (int row = 0; row < rows.height(); ++row) {
        rows.next(rgb.data());
        for (int column = 0; column < rows.width(); ++column) picture.push_back(rgb[3 * column]);
    }
    return picture;
}

std::vector<int> attractor_shaded(const engine::walk_table& table, const platform::view& shown,
                                  const platform::shading& tone) {
    platform::view_marks samples(platform::samples_of(shown, tone.oversample), true);
    engine::draw_attractor(table, samples, {});
    return shaded(samples, tone);
}

std::vector<bool> attractor_lit(const engine::walk_table& table, const platform::view& shown) {
    platform::view_marks marks(shown, false);
    engine::draw_attractor(table, marks, {});
    std::vector<bool> lit(marks.pixels());
    for (std::size_t at = 0; at < lit.size(); ++at) lit[at] = marks.lit(static_cast<std::int64_t>(at));
    return lit;
}

// Ranks from 1, ties sharing their mean rank.
std::vector<double> ranks(const std::vector<double>& values) {
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<double> rank(values.size());
    for (std::size_t first = 0; first < order.size();) {
        std::size_t last = first;
        while (last + 1 < order.size() && values[order[last + 1]] == values[order[first]]) ++last;
        for (std::size_t at = first; at <= last; ++at) rank[order[at]] = (first + last) / 2.0 + 1;
        first = last + 1;
    }
    return rank;
}

double spearman(const std::vector<double>& a, const std::vector<double>& b) {
    const std::vector<double> ra = ranks(a), rb = ranks(b);
    const double mean = (ra.size() + 1) / 2.0;
    double both = 0, only_a = 0, only_b = 0;
    for (std::size_t at = 0; at < ra.size(); ++at) {
        both += (ra[at] - mean) * (rb[at] - mean);
        only_a += (ra[at] - mean) * (ra[at] - mean);
        only_b += (rb[at] - mean) * (rb[at] - mean);
    }
    return both / std::sqrt(only_a * only_b);
}

TEST(attractor, every_map_sends_the_region_into_itself_and_the_region_holds_all_the_measure) {
    const engine::walk_table t = tree_table();
    const engine::disc region = engine::tree_region;
    for (int map = 0; map < 4; ++map) {
        // The image of the disc is within the image of its centre plus the map's largest
        // singular value times the radius.
        const double x = t.a[map] * region.x + t.b[map] * region.y + t.e[map];
        const double y = t.c[map] * region.x + t.d[map] * region.y + t.f[map];
        const double squares = t.a[map] * t.a[map] + t.b[map] * t.b[map] + t.c[map] * t.c[map] + t.d[map] * t.d[map];
        const double det = t.a[map] * t.d[map] - t.b[map] * t.c[map];
        const double sigma = std::sqrt((squares + std::sqrt(squares * squares - 4 * det * det)) / 2);
        EXPECT_LE(std::hypot(x - region.x, y - region.y) + sigma * region.radius, region.radius) << "map " << map;
    }
    // A view around the region gets the whole measure; one that holds only half of it, half.
    const platform::view around{
        {region.x - region.radius, region.y - region.radius, region.x + region.radius, region.y + region.radius},
        300,
        300};
    const std::vector<double> measure = engine::attractor_measure(t, around);
    EXPECT_NEAR(std::accumulate(measure.begin(), measure.end(), 0.0), 1.0, 1e-9);
    // One beside it, none.
    const platform::view beside{
        {region.x + region.radius, region.y - region.radius, region.x + 3 * region.radius, region.y + region.radius},
        300,
        300};
    const std::vector<double> outside = engine::attractor_measure(t, beside);
    EXPECT_EQ(std::count_if(outside.begin(), outside.end(), [](double m) { return m != 0; }), 0);
}

TEST(attractor, ranks_its_pixels_as_the_longest_run_does_and_lights_where_it_lights) {
    platform::session run;
    tree::start_afresh(colour);
    const engine::walk_table t = tree::current_table();
    const platform::view whole{platform::whole_screen(), 640, 480};
    const platform::shading tone;
    platform::view_marks run_samples(platform::samples_of(whole, tone.oversample), true);
    engine::walk_view(t, platform::rand_state(), 4294967295u, run_samples);
    const std::vector<int> by_run = shaded(run_samples, tone);
    const std::vector<int> by_attractor = attractor_shaded(t, whole, tone);
    std::vector<double> run_lit, attractor_there;
    for (std::size_t at = 0; at < by_run.size(); ++at)
        if (by_run[at] > 0) run_lit.push_back(by_run[at]), attractor_there.push_back(by_attractor[at]);
    ASSERT_GT(run_lit.size(), 5000u);
    EXPECT_GE(spearman(run_lit, attractor_there), 0.9);

    platform::view_marks run_marks(whole, false);
    engine::walk_view(t, platform::rand_state(), 4294967295u, run_marks);
    const std::vector<bool> lit = attractor_lit(t, whole);
    std::size_t lit_by_run = 0, far = 0;
    for (int row = 0; row < whole.height; ++row)
        for (int column = 0; column < whole.width; ++column) {
            if (!run_marks.lit(row * whole.width + column)) continue;
            ++lit_by_run;
            bool near = false;
            for (int r = std::max(0, row - 1); r <= std::min(whole.height - 1, row + 1); ++r)
                for (int c = std::max(0, column - 1); c <= std::min(whole.width - 1, column + 1); ++c)
                    near = near || lit[static_cast<std::size_t>(r) * whole.width + c];
            far += !near;
        }
    EXPECT_LE(far * 1000, lit_by_run) << far << " of " << lit_by_run;
}

TEST(attractor, one_core_and_all_cores_give_the_same_measure_bit_for_bit) {
    const engine::walk_table t = tree_table();
    const auto [x1, y1] = on_the_tree(t, {2, 3, 3, 1});
    const auto [x2, y2] = on_the_tree(t, {3, 2, 0, 2, 3});
    for (const platform::view& shown : {platform::view{platform::whole_screen(), 320, 240},
                                        view_about(x1, y1, 1e6, 160, 120), view_about(x2, y2, 1e12, 96, 72)}) {
        const std::vector<double> one = engine::attractor_measure(t, shown, 1);
        const std::vector<double> all = engine::attractor_measure(t, shown, 0);
        const std::vector<double> seven = engine::attractor_measure(t, shown, 7);
        ASSERT_EQ(one.size(), all.size());
        EXPECT_EQ(std::memcmp(one.data(), all.data(), one.size() * sizeof(double)), 0)
            << platform::rect_text(shown.rect);
        EXPECT_EQ(std::memcmp(one.data(), seven.data(), one.size() * sizeof(double)), 0)
            << platform::rect_text(shown.rect);
        EXPECT_GT(std::count_if(one.begin(), one.end(), [](double m) { return m > 0; }), 0)
            << platform::rect_text(shown.rect);
    }
}

TEST(attractor, drawn_a_few_million_pixels_at_a_time_its_marks_are_where_its_measure_is) {
    // 4400 x 1200 pixels are 75 bands of 16 rows, drawn in two groups.
    const engine::walk_table t = tree_table();
    const platform::view wide{platform::fitted_to(platform::whole_screen(), 4400, 1200), 4400, 1200};
    const std::vector<double> measure = engine::attractor_measure(t, wide);
    const std::vector<bool> lit = attractor_lit(t, wide);
    std::size_t differ = 0, lit_rows_at_the_end = 0;
    for (std::size_t at = 0; at < lit.size(); ++at) differ += lit[at] != (measure[at] > 0);
    for (std::size_t at = lit.size() - 200 * 4400; at < lit.size(); ++at) lit_rows_at_the_end += lit[at];
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(lit_rows_at_the_end, 0u);
}

TEST(attractor, about_the_fixed_point_of_map_2_views_its_eighth_power_apart_are_the_same_picture) {
    // Map 2 is a rotation by 45 degrees and a scaling by a sqrt(2): eight times, a pure scaling
    // by 16 a^8 about its fixed point, where no other map's copy comes. So the view scaled so
    // about that point is the same picture but where a piece's centre or a count rounds
    // across an edge: lit, no pixel differed (at most one lit pixel in ten thousand may);
    // shaded, 2 of some 3500 at 10^9x were more than 2 levels apart (one in a thousand may).
    const engine::walk_table t = tree_table();
    const double a = t.a[2], b = t.b[2], c = t.c[2], d = t.d[2];
    // (I - M) z = (e, f).
    const double det = (1 - a) * (1 - d) - b * c;
    const double zx = ((1 - d) * t.e[2] + b * t.f[2]) / det;
    const double zy = (c * t.e[2] + (1 - a) * t.f[2]) / det;
    const double eighth = 16 * std::pow(a, 8);
    const platform::shading tone;
    for (const double magnification : {1e3, 1e9}) {
        const platform::view nearer = view_about(zx, zy, magnification, 320, 240);
        const platform::view deeper = view_about(zx, zy, magnification / eighth, 320, 240);
        const std::vector<bool> lit_nearer = attractor_lit(t, nearer), lit_deeper = attractor_lit(t, deeper);
        std::size_t lit = 0, differ = 0;
        for (std::size_t at = 0; at < lit_nearer.size(); ++at)
            lit += lit_nearer[at], differ += lit_nearer[at] != lit_deeper[at];
        ASSERT_GT(lit, 1000u) << magnification;
        EXPECT_LE(differ * 10000, lit) << differ << " of " << lit << " lit pixels differ at " << magnification;

        const std::vector<int> shaded_nearer = attractor_shaded(t, nearer, tone);
        const std::vector<int> shaded_deeper = attractor_shaded(t, deeper, tone);
        std::size_t apart = 0;
        for (std::size_t at = 0; at < shaded_nearer.size(); ++at)
            apart += std::abs(shaded_nearer[at] - shaded_deeper[at]) > 2;
        EXPECT_LE(apart * 1000, lit) << apart << " pixels differ at " << magnification;
    }
}

// Each pixel's mark (its count, or 1 where lit).
std::vector<std::uint32_t> marks_of(const platform::view_marks& marks) {
    std::vector<std::uint32_t> values(marks.pixels());
    for (std::size_t at = 0; at < values.size(); ++at) values[at] = marks.count(static_cast<std::int64_t>(at));
    return values;
}

// The bands of a drawing of `shown`: the view an eighth as fine's first where it is counted.
int bands_of(const platform::view& shown, bool counted) {
    const auto bands = [](int height) {
        const int rows = engine::attractor_band_rows(height);
        return (height + rows - 1) / rows;
    };
    return bands(shown.height) + (counted ? bands(std::max(1, shown.height / 8)) : 0);
}

TEST(attractor, drawn_coarse_first_it_shows_the_coarse_picture_then_ends_as_the_fine_one_bit_for_bit) {
    // On every core and on the only thread, taking turns: the marks end as the fine drawing's,
    // lit and counted. On the only thread, at the turn after the coarse picture's last band the
    // marks are lit where the coarse measure is; at no turn is a pixel that both pictures light
    // dark (the fine picture is set over the coarse one, never after clearing it).
    const engine::walk_table t = tree_table();
    const auto [x, y] = on_the_tree(t, {2, 3, 3, 1});
    for (const platform::view& shown :
         {platform::view{platform::whole_screen(), 320, 240}, view_about(x, y, 1e6, 160, 120)}) {
        const std::vector<double> coarse = engine::attractor_measure(t, shown, 0, {}, engine::coarse_piece);
        for (const bool counted : {false, true}) {
            const std::string what = platform::rect_text(shown.rect) + (counted ? " counted" : " lit");
            platform::view_marks direct(shown, counted);
            engine::draw_attractor(t, direct, {});
            const std::vector<std::uint32_t> fine = marks_of(direct);

            platform::view_marks all_cores(shown, counted);
            engine::draw_attractor(t, all_cores, {.coarse_first = true});
            EXPECT_EQ(marks_of(all_cores), fine) << what;

            platform::view_marks marks(shown, counted);
            const int coarse_done = bands_of(shown, counted) - 1;  // the turns before the fine picture
            int turns = 0, dark = 0, coarse_lit = 0, coarse_unlike = 0;
            const auto turn = [&] {
                for (std::size_t at = 0; at < fine.size(); ++at) {
                    const bool lit = marks.lit(static_cast<std::int64_t>(at));
                    dark += turns >= coarse_done && fine[at] != 0 && coarse[at] > 0 && !lit;
                    if (turns == coarse_done) coarse_lit += lit, coarse_unlike += lit != (coarse[at] > 0);
                }
                ++turns;
                return true;
            };
            engine::draw_attractor(t, marks, {.turn = turn, .coarse_first = true});
            EXPECT_EQ(marks_of(marks), fine) << what;
            EXPECT_EQ(turns, coarse_done + bands_of(shown, false)) << what;
            EXPECT_EQ(dark, 0) << what;
            EXPECT_GT(coarse_lit, 1000) << what;
            EXPECT_EQ(coarse_unlike, 0) << what;
            // The coarse picture is not the fine one: it was drawn, and replaced.
            std::size_t differ = 0;
            for (std::size_t at = 0; at < fine.size(); ++at) differ += (fine[at] != 0) != (coarse[at] > 0);
            EXPECT_GT(differ, 100u) << what;
        }
    }
}

TEST(attractor, a_view_on_show_fills_in_on_its_thread_while_its_frames_are_read_and_ends_as_the_fine_drawing) {
    // The explorer draws it coarse first on a thread of its own, every core setting marks while
    // the frames are copied here (under ThreadSanitizer, a race fails the run); the last frame,
    // taken once it was drawn, is the fine drawing's, lit and counted.
    const engine::walk_table t = tree_table();
    for (const bool counted : {false, true}) {
        platform::view_explorer looking(
            [counted](const platform::view& shown) { return std::make_unique<platform::view_marks>(shown, counted); },
            true);
        looking.set_walker([&t](platform::view_marks& marks, const platform::view_walk& how) {
            engine::draw_attractor(t, marks, how);
        });
        const platform::view_gesture closer{platform::view_gesture::kind::zoom, 0.4, 0.3, 4, 480, 360};
        const platform::screen_pixels blank{};
        ASSERT_EQ(looking.take(std::vector{closer}, UINT64_MAX, blank, [] { return true; }),
                  platform::view_explorer::change::new_view);
        std::shared_ptr<const platform::view_marks> last;
        for (int tries = 0; tries < 20000 && looking.filling_in(); ++tries) {
            last = looking.next_frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_NE(last, nullptr);
        EXPECT_TRUE(looking.complete_on_show());
        platform::view_marks direct(*looking.shown(), counted);
        engine::draw_attractor(t, direct, {});
        EXPECT_EQ(marks_of(*last), marks_of(direct)) << counted;
        EXPECT_TRUE(direct.any());
    }
}

TEST(attractor, on_the_only_thread_it_takes_a_turn_between_bands_and_stops_where_one_says_no) {
    const engine::walk_table t = tree_table();
    const platform::view shown{platform::whole_screen(), 320, 240};
    const int band_rows = engine::attractor_band_rows(shown.height);
    platform::view_marks whole(shown, false);
    engine::draw_attractor(t, whole, {});
    const std::vector<std::uint32_t> fine = marks_of(whole);
    // Each band's marks are in by the turn after it; one that says no (the 30th, of 60 bands)
    // stops the drawing there: the first 30 bands drawn, nothing below them. A view given up at
    // a turn of its coarse picture (the 25th), which comes whole or not at all, stops there with
    // nothing drawn, and never starts the fine one, whose turns would have come after.
    std::atomic<bool> abandoned{false};
    struct stop_case {
        bool coarse_first;
        int stops_at, bands_drawn;
    };
    for (const stop_case& c : {stop_case{false, 30, 30}, stop_case{true, 25, 0}}) {
        platform::view_marks marks(shown, false);
        abandoned = false;
        int turns = 0;
        platform::view_walk how{.abandoned = &abandoned, .coarse_first = c.coarse_first};
        how.turn = [&] {
            ++turns;
            if (turns < c.stops_at) return true;
            if (c.coarse_first) abandoned = true;
            return c.coarse_first;
        };
        engine::draw_attractor(t, marks, how);
        EXPECT_EQ(turns, c.stops_at) << c.coarse_first;
        std::size_t unlike = 0, lit = 0;
        for (std::size_t at = 0; at < fine.size(); ++at) {
            const bool expected = static_cast<int>(at / shown.width) < c.bands_drawn * band_rows && fine[at] != 0;
            lit += expected;
            unlike += marks.lit(static_cast<std::int64_t>(at)) != expected;
        }
        if (c.bands_drawn > 0) {
            EXPECT_GT(lit, 100u);
        }
        EXPECT_EQ(unlike, 0u) << c.coarse_first;
    }
}

TEST(attractor, says_its_bands_done_rising_to_all_of_them_and_keeps_its_pixels) {
    // A poster's progress (view_walk::drawn) on every core and on one, counted (its scale's
    // bands first): never back, ending at the total, which is every band of the drawing; told
    // while it draws, not only at its end; the marks those of a drawing told nothing.
    const engine::walk_table t = tree_table();
    const platform::view shown{platform::fitted_to(platform::whole_screen(), 1200, 900), 1200, 900};
    platform::view_marks direct(shown, true);
    engine::draw_attractor(t, direct, {});
    for (const unsigned threads : {0u, 1u}) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
        platform::view_marks marks(shown, true);
        engine::draw_attractor(
            t, marks, {.drawn = [&](std::uint64_t done, std::uint64_t total) { told.emplace_back(done, total); }},
            threads);
        ASSERT_FALSE(told.empty());
        const auto all = static_cast<std::uint64_t>(bands_of(shown, true));
        std::size_t before_the_end = 0;
        for (std::size_t at = 0; at < told.size(); ++at) {
            EXPECT_EQ(told[at].second, all) << at;
            if (at > 0) {
                EXPECT_GE(told[at].first, told[at - 1].first) << at;
            }
            before_the_end += told[at].first < all / 2;
        }
        EXPECT_EQ(told.back().first, all) << threads;
        EXPECT_GT(before_the_end, 0u) << threads;
        EXPECT_EQ(marks_of(marks), marks_of(direct)) << threads;
    }
}

}  // namespace
