#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif
#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <bit>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/float_bits.h"
#include "engine/step_double.h"
#include "engine/step_extended.h"
#include "engine/walk_side_by_side.h"
#include "platform/port/backend.h"
#include "platform/screen/screen.h"
#include "platform/services/graphics.h"
#include "platform/services/random.h"
#include "platform/session/session.h"
#include "platform/view/view.h"
#include "tests/reference_tree.h"
#include "tree/draw.h"
#include "tree/file_scope.h"
#include "tree/table.h"

namespace {

// The state a drawing leaves, to compare two ways of drawing.
struct drawing_result {
    platform::screen_pixels screen;
    std::uint32_t x, y, i, generator;
    std::int16_t j, k;
    bool operator==(const drawing_result&) const = default;
};

drawing_result capture() {
    return {platform::screen(),
            engine::float_bits(tree::file_scope::x),
            engine::float_bits(tree::file_scope::y),
            tree::file_scope::i,
            platform::rand_state(),
            tree::file_scope::j,
            tree::file_scope::k};
}

constexpr int colour = 11;

// What `draw` leaves, drawn in a run of its own from the start a run has.
template <typename Draw>
drawing_result drawn_afresh(Draw draw) {
    platform::session run;
    tree::start_afresh(colour);
    draw();
    return capture();
}

drawing_result serial(std::uint32_t count) {
    return drawn_afresh([&] { tree::draw_serial(count, colour); });
}

drawing_result parallel(std::uint32_t count, const engine::engine_settings& settings,
                        engine::engine_report* report = nullptr) {
    return drawn_afresh([&] {
        const auto result = tree::draw_in_parallel(count, settings);
        if (report) *report = result;
    });
}

TEST(exact_step, agrees_with_the_extended_format_on_random_and_boundary_points) {
    tree::set_transform_table();
    std::mt19937 random(2026);
    std::uniform_real_distribution<float> coordinate(-0.6f, 0.6f);
    std::uniform_int_distribution<std::uint32_t> any_bits;
    for (int n = 0; n < 2000000; ++n) {
        const int map = n % 4;
        // Ordinary points, and arbitrary bit patterns (tiny, huge, subnormal) now and then.
        float px = coordinate(random), py = coordinate(random);
        if (n % 16 == 0) {
            px = engine::float_from_bits(any_bits(random) & 0x7F7FFFFFu);
            py = engine::float_from_bits(any_bits(random) & 0x7F7FFFFFu);
        }
        const int first_j_of_map[4] = {0, 1638, 6553, 19660};
        const engine::walk_point fast = engine::exact_step(tree::current_table(), {px, py}, first_j_of_map[map]);
        ASSERT_EQ(engine::float_bits(fast.x), engine::float_bits(tree::next_x(map, px, py))) << px << "," << py;
        ASSERT_EQ(engine::float_bits(fast.y), engine::float_bits(tree::next_y(map, px, py))) << px << "," << py;
        ASSERT_EQ(engine::exact_logical(tree::file_scope::yscale, py, tree::file_scope::yoffset), tree::logical_y(py))
            << py;
        ASSERT_EQ(engine::exact_logical(tree::file_scope::xscale, px, tree::file_scope::xoffset), tree::logical_x(px))
            << px;
    }
}

TEST(exact_step, sums_that_double_arithmetic_rounds_twice_go_to_the_extended_format) {
    // m1 v1 + m2 v2 + add lying a hair beside the midpoint between two floats: double arithmetic
    // loses the hair and rounds the tie to even, the extended format keeps it.
    // clang-format off
    const struct {
        float m1, v1, m2, v2, add;
    } cases[] = {
        {1, 1, 0x1p-24f, 1, 0x1p-60f},            // 1 + 2^-24 + 2^-60: up, not to even
        {1, 1, 0x1p-24f, 1, -0x1p-60f},
        {1, 1 + 0x1p-23f, 0x1p-24f, 1, 0x1p-60f},
        {1, 1, -0x1p-25f, 1, -0x1p-61f},          // just below a power of two
        {-1, 1, -0x1p-24f, 1, -0x1p-60f},
        {0.42f, 0.3f, 0.42f, 0.1f, 0.2f},         // and an ordinary one
    };
    // clang-format on
    int double_would_be_wrong = 0;
    for (const auto& c : cases) {
        const float extended = engine::extended_expression(c.m1, c.v1, c.m2, c.v2, c.add);
        const float naive =
            static_cast<float>(static_cast<double>(c.m1) * c.v1 + static_cast<double>(c.m2) * c.v2 + c.add);
        double_would_be_wrong += naive != extended;
        EXPECT_EQ(engine::float_bits(engine::exact_expression(c.m1, c.v1, c.m2, c.v2, c.add)),
                  engine::float_bits(extended))
            << c.v1 << " " << c.m2 << " " << c.add;
    }
    EXPECT_GE(double_would_be_wrong, 3);
}

// A map whose every step is a tie that double arithmetic rounds wrongly: x + 2^-24 + 2^-60
// for x in [1, 2) lies a hair above the midpoint between two floats (as in the cases above).
void make_tie_map(engine::walk_table& table, int map) {
    table.a[map] = 1;
    table.b[map] = 0x1p-24;
    table.e[map] = 0x1p-60;
    table.c[map] = 0;
    table.d[map] = 1;
    table.f[map] = 0;
}

struct walks_side_by_side {
    engine::walk_point points[engine::walk_lanes];
    std::uint32_t states[engine::walk_lanes];
    std::vector<std::uint8_t> reached = std::vector<std::uint8_t>(engine::reached_bytes, 0);
};

// Each kind of vector lanes this build and processor have, by name: walk_side_by_side's
// choice, and on x86-64 each of AVX-512 and AVX2 as well (a processor with AVX-512 would
// otherwise leave the AVX2 lanes untested).
using vector_lanes = bool (*)(const engine::walk_table&, engine::walk_point (&)[engine::walk_lanes],
                              std::uint32_t (&)[engine::walk_lanes], std::uint64_t, std::uint8_t*);
struct lanes_kind {
    const char* name;
    vector_lanes walk;
};
std::vector<lanes_kind> vector_lanes_here() {
    std::vector<lanes_kind> kinds = {
        {"walk_side_by_side",
         [](const engine::walk_table& table, engine::walk_point(&points)[engine::walk_lanes],
            std::uint32_t(&states)[engine::walk_lanes], std::uint64_t steps, std::uint8_t* reached) {
             engine::walk_side_by_side(table, points, states, steps, reached);
             return true;
         }}};
#if FRACTAL_TREE_AVX512_LANES
    kinds.push_back({"AVX-512", engine::walk_side_by_side_avx512});
#endif
#if FRACTAL_TREE_AVX2_LANES
    kinds.push_back({"AVX2", engine::walk_side_by_side_avx2});
#endif
    return kinds;
}

TEST(side_by_side, agrees_with_the_plain_code_and_the_extended_format_where_steps_fall_back) {
    tree::set_transform_table();
    const engine::walk_table tree_maps = tree::current_table();
    engine::walk_table one_tie_map = tree_maps, all_tie_maps = tree_maps, all_trunk = tree_maps;
    make_tie_map(one_tie_map, 1);
    for (int map = 0; map < 4; ++map) make_tie_map(all_tie_maps, map);
    // Every map x' = 0 x + 0 y + 0, y' = y / 2 - 1: from x, y < 0 the products are -0, and their
    // sum -0 plus the zero e is +0 (y stays at -2, so that no step falls back). With an e of -0
    // instead, x stays -0.
    for (int map = 0; map < 4; ++map) {
        all_trunk.a[map] = all_trunk.b[map] = all_trunk.c[map] = all_trunk.e[map] = 0;
        all_trunk.d[map] = 0.5;
        all_trunk.f[map] = -1;
    }
    engine::walk_table minus_zero_e = all_trunk;
    for (double& e : minus_zero_e.e) e = -0.0;
    const struct {
        const char* name;
        const engine::walk_table& table;
        engine::walk_point start;
    } cases[] = {
        {"the tree from the origin (zero products fall back)", tree_maps, {0, 0}},
        {"the tree with one map of ties", one_tie_map, {1, 1}},
        {"ties at every step", all_tie_maps, {1, 1}},
        // y times its scale is about 1e-16: beside the offset of -160 the extended sum stays
        // above -160 and truncates to -159, the double sum rounds to -160.
        {"a logical y product far below 2 beside the offset", tree_maps, {0, 1.3e-19f}},
        {"zero products below the origin", all_trunk, {-1, -2}},
        {"an e of -0 from below the origin", minus_zero_e, {-1, -2}},
    };
    const std::uint64_t steps = 300000;
    for (const auto& kind : vector_lanes_here()) {
        for (const auto& c : cases) {
            walks_side_by_side vector, plain;
            for (std::uint32_t lane = 0; lane < engine::walk_lanes; ++lane) {
                vector.points[lane] = plain.points[lane] = c.start;
                vector.states[lane] = plain.states[lane] = 1 + 7919 * lane;
            }
            if (!kind.walk(c.table, vector.points, vector.states, steps, vector.reached.data()))
                break;  // not on this processor
            engine::walk_side_by_side_plain(c.table, plain.points, plain.states, steps, plain.reached.data());
            for (std::uint32_t lane = 0; lane < engine::walk_lanes; ++lane) {
                EXPECT_EQ(vector.points[lane], plain.points[lane]) << kind.name << ", " << c.name << ", lane " << lane;
                EXPECT_EQ(vector.states[lane], plain.states[lane]) << kind.name << ", " << c.name << ", lane " << lane;
            }
            EXPECT_EQ(vector.reached, plain.reached) << kind.name << ", " << c.name;
        }

        // With ties at every step, x climbs one float at a time from 1 (the extended format's
        // rounding); double arithmetic alone would leave it at 1.
        walks_side_by_side ties;
        for (std::uint32_t lane = 0; lane < engine::walk_lanes; ++lane) {
            ties.points[lane] = {1, 1};
            ties.states[lane] = lane;
        }
        if (!kind.walk(all_tie_maps, ties.points, ties.states, 1000, ties.reached.data())) continue;
        for (const auto& point : ties.points) {
            EXPECT_EQ(point.x, 1 + 1000 * 0x1p-23f) << kind.name;
            EXPECT_EQ(point.y, 1.0f) << kind.name;
        }
    }
}

// Each kind of vector lanes for a view, by name, as vector_lanes_here gives them for the window.
using view_lanes = bool (*)(const engine::walk_table&, engine::walk_point (&)[engine::walk_lanes],
                            std::uint32_t (&)[engine::walk_lanes], std::uint64_t, const engine::view_plot&);
struct view_lanes_kind {
    const char* name;
    view_lanes walk;
};
std::vector<view_lanes_kind> view_lanes_here() {
    std::vector<view_lanes_kind> kinds = {
        {"walk_side_by_side_view",
         [](const engine::walk_table& table, engine::walk_point(&points)[engine::walk_lanes],
            std::uint32_t(&states)[engine::walk_lanes], std::uint64_t steps, const engine::view_plot& plot) {
             engine::walk_side_by_side_view(table, points, states, steps, plot);
             return true;
         }}};
#if FRACTAL_TREE_AVX512_LANES
    kinds.push_back({"AVX-512", engine::walk_side_by_side_view_avx512});
#endif
#if FRACTAL_TREE_AVX2_LANES
    kinds.push_back({"AVX2", engine::walk_side_by_side_view_avx2});
#endif
#if FRACTAL_TREE_WASM_LANES
    kinds.push_back({"wasm", engine::walk_side_by_side_view_wasm});
#endif
    return kinds;
}

// How many of the points of eight walks of `steps` steps, from the origin and the states
// 1 + 7919 lane, fall in `shown`: one exact step after another, by the view's rule.
std::uint64_t points_in_view(const engine::walk_table& table, const platform::view& shown, std::uint64_t steps) {
    const platform::view_mapping mapping(shown);
    std::uint64_t inside = 0;
    for (std::uint32_t lane = 0; lane < engine::walk_lanes; ++lane) {
        engine::walk_point point{0, 0};
        std::uint32_t state = 1 + 7919 * lane;
        for (std::uint64_t n = 0; n < steps; ++n) {
            state = platform::next_rand_state(state);
            point = engine::exact_step(table, point, platform::rand_value(state));
            inside += mapping.pixel_of(point.x, point.y) >= 0;
        }
    }
    return inside;
}

TEST(side_by_side, a_views_lanes_add_the_pixels_the_plain_code_adds) {
    // Lit or counted, each kind of lanes puts every point where the plain code's step and the
    // view's exact rule put it, and counts as many in the view: the whole screen; a view with
    // the trunk on a column's edge, the tree's thresholds and its top cut off; a narrow one,
    // most points outside and many by the edges of its small pixels; a view of eight by six
    // pixels on the trunk, whose last bytes of lit marks the AVX-512 lanes read apart; and one
    // beside the tree, which none falls in.
    tree::set_transform_table();
    const engine::walk_table table = tree::current_table();
    const platform::view views[] = {
        {platform::whole_screen(), 640, 480},
        {{-0.25, 0.0, 0.25, 0.45}, 1000, 900},
        {{-0.006, 0.3815, 0.006, 0.3905}, 800, 600},
        {{-0.05, 0.0, 0.05, 0.3}, 8, 6},
        {{0.5, 0.5, 0.6, 0.575}, 64, 48},
    };
    constexpr std::uint64_t steps = 200000;
    for (const platform::view& shown : views) {
        const std::uint64_t expected = points_in_view(table, shown, steps);
        for (const auto& kind : view_lanes_here()) {
            for (const bool counted : {false, true}) {
                const platform::view_mapping mapping(shown);
                platform::view_marks vector_marks(shown, counted), plain_marks(shown, counted);
                const platform::view_walk how;
                std::uint64_t vector_held = 0, plain_held = 0;
                const engine::view_plot vector_plot{mapping, vector_marks, how, vector_held},
                    plain_plot{mapping, plain_marks, how, plain_held};
                walks_side_by_side vector, plain;
                for (std::uint32_t lane = 0; lane < engine::walk_lanes; ++lane) {
                    vector.points[lane] = plain.points[lane] = {0, 0};
                    vector.states[lane] = plain.states[lane] = 1 + 7919 * lane;
                }
                if (!kind.walk(table, vector.points, vector.states, steps, vector_plot))
                    break;  // not on this processor
                for (std::uint64_t n = 0; n < steps; ++n)
                    engine::step_each_lane_view(table, plain.points, plain.states, engine::walk_lanes, plain_plot);
                const std::string name = std::string(kind.name) + ", " + std::to_string(shown.width) + " x " +
                                         std::to_string(shown.height) + (counted ? ", counted" : ", lit");
                for (std::uint32_t lane = 0; lane < engine::walk_lanes; ++lane) {
                    EXPECT_EQ(vector.points[lane], plain.points[lane]) << name << ", lane " << lane;
                    EXPECT_EQ(vector.states[lane], plain.states[lane]) << name << ", lane " << lane;
                }
                std::int64_t differ = 0, lit = 0;
                for (std::int64_t pixel = 0; pixel < std::int64_t{shown.width} * shown.height; ++pixel) {
                    differ += vector_marks.count(pixel) != plain_marks.count(pixel);
                    lit += plain_marks.lit(pixel);
                }
                EXPECT_EQ(differ, 0) << name;
                EXPECT_EQ(lit > 0, expected > 0) << name;
                EXPECT_EQ(vector_held, expected) << name;
                EXPECT_EQ(plain_held, expected) << name;
            }
        }
    }
}

TEST(engine, draws_what_the_serial_loop_draws_around_thresholds_and_chunk_edges) {
    engine::engine_settings small_chunks;
    small_chunks.chunk = 1000;
    small_chunks.threads = 4;
    for (std::uint32_t count : {1u, 2u, 511u, 512u, 513u, 999u, 1000u, 1001u, 1999u, 2000u, 2001u, 123457u}) {
        EXPECT_EQ(parallel(count, small_chunks), serial(count)) << count;
    }
    for (std::uint32_t count :
         {engine::parallel_threshold - 1, engine::parallel_threshold, engine::parallel_threshold + 1}) {
        const auto expected = serial(count);
        EXPECT_EQ(parallel(count, {}), expected) << count;
        EXPECT_EQ(drawn_afresh([&] { tree::image_draw(colour, count); }), expected) << count;
    }
}

TEST(engine, the_shorter_last_chunks_draw_what_the_serial_loop_draws) {
    // Two threads cut 2^24 + 12345 iterations into 240 chunks of 65585 and, for the last two
    // groups a thread, 64 of 16394 (the last 16339): more than the 256 of even cutting.
    engine::engine_settings two_threads;
    two_threads.threads = 2;
    const std::uint32_t count = (1u << 24) + 12345;
    engine::engine_report report;
    EXPECT_EQ(parallel(count, two_threads, &report), serial(count));
    EXPECT_EQ(report.chunks, 240u + 64u);
}

TEST(engine, a_warm_up_too_short_to_converge_is_detected_and_mended) {
    engine::engine_settings no_warm_up;
    no_warm_up.warm_up = 0;
    no_warm_up.chunk = 50000;
    no_warm_up.threads = 3;
    engine::engine_report report;
    EXPECT_EQ(parallel(1000000, no_warm_up, &report), serial(1000000));
    EXPECT_EQ(report.chunks, 20u);
    EXPECT_EQ(report.redone, 19u);
    EXPECT_FALSE(report.serial_fallback);

    // Nothing held back either: the chunks' first points cannot be mended, so the run is redone.
    no_warm_up.held_back = 0;
    EXPECT_EQ(parallel(1000000, no_warm_up, &report), serial(1000000));
    EXPECT_TRUE(report.serial_fallback);
}

TEST(engine, a_long_run_matches_the_plain_evaluation) {
    const std::uint32_t count = 150000000;
    platform::session run;
    tree::start_afresh();
    tree::image_draw(colour, count);
    const auto expected = reference::tree_picture(count, colour);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), run.screen().begin()));
    EXPECT_EQ(tree::file_scope::i, count + 1);
    EXPECT_EQ(platform::rand_state(), platform::rand_state_after(1, count));
}

TEST(engine, a_count_of_zero_leaves_the_state_as_the_loop_does) {
    for (const auto draw : {+[] { tree::draw_in_parallel(0); }, +[] { tree::draw_fast_serial(0); },
                            +[] { tree::draw_serial(0, colour); }}) {
        platform::session run;
        tree::start_afresh(colour);
        tree::file_scope::i = 77;
        draw();
        EXPECT_EQ(tree::file_scope::i, 1u);
        EXPECT_EQ(run.rand_state(), 1u);
        EXPECT_EQ(run.screen(), platform::screen_pixels{});
    }
}

#if defined(_WIN32)
TEST(engine, takes_as_many_threads_as_the_affinity_mask_allows) {
    DWORD_PTR before = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &before, &system));
    if (std::popcount(static_cast<unsigned long long>(before)) < 3) GTEST_SKIP() << "fewer than three cores";
    // The two lowest cores of the mask.
    DWORD_PTR narrowed = before & ~(before - 1);
    narrowed |= (before & ~narrowed) & ~((before & ~narrowed) - 1);
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), narrowed));
    engine::engine_report report;
    const auto drawn = parallel(1u << 22, {}, &report);
    SetProcessAffinityMask(GetCurrentProcess(), before);
    EXPECT_EQ(report.threads, 2u);
    EXPECT_EQ(drawn, serial(1u << 22));
}
#endif

// The affinity mask and a child's peak memory, as Linux gives them.
#if defined(__linux__)
TEST(engine, takes_as_many_threads_as_the_affinity_mask_allows) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) allowed.push_back(cpu);
    for (std::size_t keep : {std::size_t{1}, std::size_t{2}}) {
        if (keep > allowed.size()) continue;
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        for (std::size_t n = 0; n < keep; ++n) CPU_SET(allowed[n], &narrowed);
        ASSERT_EQ(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
        engine::engine_report report;
        const auto drawn = parallel(1u << 22, {}, &report);
        sched_setaffinity(0, sizeof before, &before);
        EXPECT_EQ(report.threads, keep);
        EXPECT_EQ(drawn, serial(1u << 22));
    }
}

TEST(engine, memory_stays_small_at_any_number_of_workers) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own shadow memory would dwarf the figure";
#endif
    // Each count of workers in a fresh child process, whose peak resident size is its own.
    for (const unsigned workers : {128u, 256u}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            engine::engine_settings many;
            many.threads = workers;
            platform::session run;
            tree::start_afresh(colour);
            tree::draw_in_parallel(1u << 28, many);
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            _exit(usage.ru_maxrss < 32 * 1024 ? 0 : 1);  // in KB
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << workers << " workers: peak memory of 32 MB or more";
    }
}
#endif

// Counts how often the display is shown the screen, and how often its progress.
class counting_backend final : public platform::backend {
public:
    std::chrono::milliseconds frame_interval() const override { return std::chrono::milliseconds(0); }
    void present(const platform::screen_frame&) override { ++presented; }
    void drawing_progress(std::uint64_t, std::uint64_t) override { ++progress; }
    static inline int presented = 0, progress = 0;
};

TEST(engine, the_display_sees_only_whole_merges) {
    // Merging sets hundreds of thousands of pixels; the display must not look in the middle
    // of one (a torn frame), only between them, after a progress report.
    for (const unsigned threads : {1u, 4u}) {
        counting_backend::presented = counting_backend::progress = 0;
        platform::session run(std::make_unique<counting_backend>());
        tree::start_afresh(colour);
        counting_backend::presented = 0;
        engine::engine_settings settings;
        settings.threads = threads;
        tree::draw_in_parallel(1u << 26, settings);
        EXPECT_GT(counting_backend::progress, 0) << threads << " threads";
        EXPECT_EQ(counting_backend::presented, counting_backend::progress) << threads << " threads";
    }
}

// Ends the run at the first progress report, as a window closed while drawing does.
class closing_backend final : public platform::backend {
public:
    void drawing_progress(std::uint64_t done, std::uint64_t) override {
        last_done = done;
        request_close();
    }
    static inline std::uint64_t last_done = 0;
};

TEST(engine, a_run_that_ends_while_drawing_stops_the_workers_between_blocks) {
    for (const unsigned threads : {1u, 4u}) {
        platform::session run(std::make_unique<closing_backend>());
        tree::start_afresh(colour);
        engine::engine_settings settings;
        settings.threads = threads;
        const engine::engine_report report = tree::draw_in_parallel(4294967295u, settings);
        EXPECT_TRUE(report.stopped) << threads << " threads";
        EXPECT_TRUE(run.ending());
        EXPECT_LT(closing_backend::last_done, 4294967295u / 2) << threads << " threads";
    }
}

TEST(engine, a_view_given_up_stops_its_workers_within_a_block_of_steps) {
    // Counted, so that every point walked into the whole screen's view shows in the sum. Given
    // up before it starts, each worker walks at most its first chunk's held-back steps and one
    // short block of each lane: a few million of the longest count's four billion.
    platform::session run;
    tree::start_afresh(colour);
    const platform::view whole{platform::whole_screen(), 64, 48};
    for (const unsigned given_up_after : {0u, 20u}) {
        platform::view_marks marks(whole, true);
        std::atomic<bool> abandoned{false};
        std::thread giving_up([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(given_up_after));
            abandoned.store(true);
        });
        if (given_up_after == 0) giving_up.join();
        engine::walk_view(tree::current_table(), platform::rand_state(), 4294967295u, marks,
                          {UINT64_MAX, &abandoned, {}, {}});
        if (giving_up.joinable()) giving_up.join();
        std::uint64_t walked = 0;
        for (std::int64_t pixel = 0; pixel < 64 * 48; ++pixel) walked += marks.count(pixel);
        // Not a wait for the next look of the thread that started it (50 ms of every core).
        EXPECT_LT(walked, given_up_after == 0 ? 4294967295u / 256 : 4294967295u / 4)
            << "given up after " << given_up_after << " ms";
    }
}

TEST(engine, a_view_walked_with_turns_takes_them_between_blocks_and_stops_when_one_says_so) {
    // On one thread, as a page without threads walks a view: every count, long or short, takes
    // turns as it goes, and a turn that says no stops it within a block.
    platform::session run;
    tree::start_afresh(colour);
    const platform::view whole{platform::whole_screen(), 64, 48};
    engine::engine_settings one_thread;
    one_thread.threads = 1;
    for (const std::uint32_t count : {3000000u, 300000000u}) {
        platform::view_marks marks(whole, true);
        int turns = 0;
        const platform::view_walk turns_taken{UINT64_MAX, nullptr, [&] { return ++turns < 3; }, {}};
        engine::walk_view(tree::current_table(), platform::rand_state(), count, marks, turns_taken, one_thread);
        std::uint64_t walked = 0;
        for (std::int64_t pixel = 0; pixel < 64 * 48; ++pixel) walked += marks.count(pixel);
        EXPECT_EQ(turns, 3) << count;
        EXPECT_LT(walked, count / 2) << count;
        EXPECT_GT(walked, 0u) << count;
    }
}

TEST(engine, a_views_walk_counts_the_points_that_fall_in_it_on_every_path) {
    // On one thread (a short count), on every core, with the chunks' starts mended (their
    // held-back points committed on the run's thread), and done again serially: lit or counted,
    // the marks hold as many points as fall in the view's pixels by the rule as written (the
    // reference's whole numbers). The whole screen holds them all; a thousand times closer by
    // one of the run's points, a branch tip, some; beside the tree, none.
    tree::set_transform_table();
    const platform::plane_rect screen = platform::whole_screen();
    constexpr std::uint32_t serial_count = 100000, count = 600000;
    float tip_x = 0, tip_y = 0;
    std::uint32_t seen = 0;
    reference::for_each_point(count, [&](float x, float y, long, long) {
        if (++seen == count / 2) tip_x = x, tip_y = y;
    });
    const double tip_half = (screen.x1 - screen.x0) / 2000;
    const platform::view views[] = {
        {screen, 64, 48},
        {{tip_x - tip_half, tip_y - tip_half * 0.75, tip_x + tip_half, tip_y + tip_half * 0.75}, 400, 300},
        {{0.5, 0.5, 0.6, 0.575}, 64, 48},
    };
    engine::engine_settings mended, redone;
    mended.warm_up = redone.warm_up = 0;
    mended.chunk = redone.chunk = 50000;
    mended.threads = redone.threads = 3;
    redone.held_back = 0;
    const struct {
        const char* name;
        std::uint32_t count;
        engine::engine_settings settings;
    } paths[] = {
        {"one thread", serial_count, {}},
        {"every core", count, {}},
        {"mended", count, mended},
        {"done again", count, redone},
    };
    platform::session run;
    for (const platform::view& shown : views) {
        const platform::plane_rect& r = shown.rect;
        std::uint64_t expected[2] = {};  // of the short count, and of the long one
        for (int n = 0; n < 2; ++n)
            for (const auto& [pixel, many] : reference::view_counts(n == 0 ? serial_count : count, r.x0, r.y0, r.x1,
                                                                    r.y1, shown.width, shown.height))
                expected[n] += many;
        if (r.x0 == screen.x0) {
            EXPECT_EQ(expected[1], count);
        }
        for (const auto& path : paths) {
            for (const bool counted : {false, true}) {
                tree::start_afresh(colour);
                platform::view_marks marks(shown, counted);
                engine::walk_view(tree::current_table(), platform::rand_state(), path.count, marks, {}, path.settings);
                const std::string name =
                    std::string(path.name) + ", " + platform::rect_text(r) + (counted ? ", counted" : ", lit");
                EXPECT_EQ(marks.points_held(), expected[path.count == count]) << name;
                EXPECT_EQ(marks.as_they_stand().points_held(), marks.points_held()) << name;
                if (!counted) continue;
                std::uint64_t summed = 0;
                for (std::int64_t pixel = 0; pixel < std::int64_t{shown.width} * shown.height; ++pixel)
                    summed += marks.count(pixel);
                EXPECT_EQ(summed, marks.points_held()) << name;
            }
        }
    }
}

TEST(engine, the_fast_serial_path_matches_the_serial_loop) {
    for (std::uint32_t count : {0u, 1u, 5000u, 3000000u}) {
        EXPECT_EQ(drawn_afresh([&] { tree::draw_fast_serial(count); }), serial(count)) << count;
    }
}

}  // namespace
