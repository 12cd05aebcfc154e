// Iterations per second of the ways of drawing: the plain loop (extended arithmetic, one
// point after another), the single-thread path of the engine (double arithmetic that rounds as
// the extended format does), the engine on all cores; the wall time of the longest count; and
// a view of its points drawn again, against the drawing.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "bench/independent_loop.h"
#include "engine/attractor.h"
#include "engine/engine.h"
#include "engine/step_double.h"
#include "engine/walk_side_by_side.h"
#include "platform/picture/frame.h"
#include "platform/services/graphics.h"
#include "platform/services/random.h"
#include "platform/session/session.h"
#include "platform/session/view_explorer.h"
#include "platform/view/shading.h"
#include "platform/view/view.h"
#include "tree/draw.h"
#include "tree/file_scope.h"
#include "tree/table.h"

namespace {

constexpr int colour = 15;

template <typename Draw>
void measure(benchmark::State& state, Draw draw) {
    const auto count = static_cast<std::uint32_t>(state.range(0));
    const platform::session run;
    for (auto _ : state) {
        tree::start_afresh();
        draw(count);
        benchmark::DoNotOptimize(tree::file_scope::x);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
    state.counters["cores"] = std::thread::hardware_concurrency();
}

void plain_loop(benchmark::State& state) {
    measure(state, [](std::uint32_t count) { tree::draw_serial(count, colour); });
}
// The same loop written plainly in C (independent_loop.c), as the original was compiled: the
// measure doc/benchmarks.md's ratios are given against as well, since the program's plain loop goes
// through the services for every point.
void independent_plain_loop(benchmark::State& state) {
    const auto count = static_cast<unsigned long>(state.range(0));
    std::vector<unsigned char> window(640 * 480);
    for (auto _ : state) {
        std::fill(window.begin(), window.end(), 0);
        benchmark::DoNotOptimize(independent_loop(count, window.data()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
// The engine's own path on one thread: eight walks side by side (with AVX2 and FMA where
// there are).
void single_thread_path(benchmark::State& state) {
    engine::engine_settings one_thread;
    one_thread.threads = 1;
    measure(state, [&](std::uint32_t count) { tree::draw_in_parallel(count, one_thread); });
}
// One walk in double arithmetic, for a comparison with the plain loop's long doubles.
void one_walk_in_doubles(benchmark::State& state) {
    measure(state, [](std::uint32_t count) { tree::draw_fast_serial(count); });
}
void engine_all_cores(benchmark::State& state) {
    measure(state, [](std::uint32_t count) { tree::draw_in_parallel(count); });
}

// Eight walks side by side on one thread, as the engine's workers walk them (AVX2 where the
// processor has it, unless built portable) against the portable lanes.
using side_by_side = void (*)(const engine::walk_table&, engine::walk_point (&)[engine::walk_lanes],
                              std::uint32_t (&)[engine::walk_lanes], std::uint64_t, std::uint8_t*);
void lanes(benchmark::State& state, side_by_side walk) {
    const platform::session run;
    tree::start_afresh();
    const engine::walk_table table = tree::current_table();
    std::vector<std::uint8_t> reached(engine::reached_bytes);
    engine::walk_point points[engine::walk_lanes]{};
    std::uint32_t states[engine::walk_lanes] = {1, 12345, 678910, 99999, 4242, 31337, 271828, 314159};
    const auto steps = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) walk(table, points, states, steps, reached.data());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(steps * engine::walk_lanes));
}
BENCHMARK_CAPTURE(lanes, vectors, engine::walk_side_by_side)->Arg(1 << 22)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lanes, portable, engine::walk_side_by_side_plain)->Arg(1 << 22)->Unit(benchmark::kMillisecond);

// The same eight walks on one thread into a view, as a worker of walk_view walks them, lit
// (argument 0) or counted in the worker's own bytes (1): the whole screen at a window's 1440 x
// 1080 pixels (view 0), the README's deep view at 1280 x 960 (1, most points outside it), or the
// right half of the tree at 1440 x 1080 (2, its points on either side). Against lanes/vectors,
// the cost of the view's last step.
void view_lanes(benchmark::State& state) {
    const platform::session run;
    tree::start_afresh();
    const engine::walk_table table = tree::current_table();
    const platform::view views[] = {
        {platform::fitted_to(platform::whole_screen(), 1440, 1080), 1440, 1080},
        {{-0.006, 0.3815, 0.006, 0.3905}, 1280, 960},
        {platform::fitted_to({0, -0.1067, 0.4267, 0.5333}, 1440, 1080), 1440, 1080},
    };
    const platform::view& shown = views[state.range(2)];
    const bool counted = state.range(1) != 0;
    platform::view_marks marks(shown, counted);
    const platform::view_mapping mapping(shown);
    const platform::view_walk how;
    platform::count_batch batch(marks, true);
    std::uint64_t held = 0;
    const engine::view_plot plot{
        mapping, marks, how, held, counted ? &batch : nullptr, counted ? batch.own_counts() : nullptr};
    engine::walk_point points[engine::walk_lanes]{};
    std::uint32_t states[engine::walk_lanes] = {1, 12345, 678910, 99999, 4242, 31337, 271828, 314159};
    const auto steps = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) engine::walk_side_by_side_view(table, points, states, steps, plot);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(steps * engine::walk_lanes));
}
BENCHMARK(view_lanes)->ArgsProduct({{1 << 22}, {0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

// Where the engine starts to pay: compare the two at small counts.
BENCHMARK(plain_loop)->Arg(1 << 16)->Arg(1 << 18)->Arg(1 << 20)->Arg(1 << 24)->Unit(benchmark::kMillisecond);
BENCHMARK(independent_plain_loop)->Arg(1 << 24)->Unit(benchmark::kMillisecond);
BENCHMARK(engine_all_cores)
    ->Arg(1 << 16)
    ->Arg(1 << 18)
    ->Arg(1 << 20)
    ->Arg(1 << 24)
    ->Arg(1 << 28)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(single_thread_path)->Arg(1 << 24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(one_walk_in_doubles)->Arg(1 << 24)->Unit(benchmark::kMillisecond);
// How the engine scales: the same count on the first 1, 2, 4, 8 and all of the processors this
// process may use (the affinity mask narrowed for the run, as taskset narrows it).
void engine_on_cores(benchmark::State& state) {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        state.SkipWithError("no affinity mask");
        return;
    }
    const int wanted = static_cast<int>(state.range(1)) > 0 ? static_cast<int>(state.range(1)) : CPU_COUNT(&allowed);
    if (wanted > CPU_COUNT(&allowed)) {
        state.SkipWithError("fewer processors than that");
        return;
    }
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < wanted; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &narrowed), ++taken;
    sched_setaffinity(0, sizeof narrowed, &narrowed);
    measure(state, [](std::uint32_t count) { tree::draw_in_parallel(count); });
    sched_setaffinity(0, sizeof allowed, &allowed);
    state.counters["cores"] = wanted;
}
BENCHMARK(engine_on_cores)->ArgsProduct({{1 << 28}, {1, 2, 4, 8, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

// The longest count there is: 2^32 - 1 iterations, as a count of -1 asks.
BENCHMARK(engine_all_cores)
    ->Name("longest_count")
    ->Arg(4294967295)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The speed-ups themselves: each way of drawing against the plain loop and against the loop
// written plainly in C, timed one after the other in every iteration, so that a busy moment of
// the machine slows them alike. The counters `times_plain` and `times_c_loop` are the means of
// the iterations' ratios of those loops' time to the other's (for the same count; for counts
// above `plain_most`, the loops' time from their rate on that many iterations).
template <typename Draw>
double seconds_of(Draw draw) {
    tree::start_afresh();
    const auto start = std::chrono::steady_clock::now();
    draw();
    benchmark::DoNotOptimize(tree::file_scope::x);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
template <typename Draw>
void against_plain_loop(benchmark::State& state, std::uint32_t plain_most, Draw draw) {
    const auto count = static_cast<std::uint32_t>(state.range(0));
    const std::uint32_t plain_count = std::min(count, plain_most);
    const double scale = static_cast<double>(count) / plain_count;
    const platform::session run;
    std::vector<unsigned char> window(640 * 480);
    double ratios = 0, loop_ratios = 0;
    for (auto _ : state) {
        const double plain = seconds_of([&] { tree::draw_serial(plain_count, colour); }) * scale;
        const double loop = seconds_of([&] {
                                std::fill(window.begin(), window.end(), 0);
                                benchmark::DoNotOptimize(independent_loop(plain_count, window.data()));
                            }) *
                            scale;
        const double other = seconds_of([&] { draw(count); });
        ratios += plain / other;
        loop_ratios += loop / other;
    }
    state.counters["times_plain"] = ratios / static_cast<double>(state.iterations());
    // Against the loop written plainly in C: the figure doc/benchmarks.md gives first.
    state.counters["times_c_loop"] = loop_ratios / static_cast<double>(state.iterations());
    state.counters["cores"] = std::thread::hardware_concurrency();
}
void single_thread_against_plain(benchmark::State& state) {
    engine::engine_settings one_thread;
    one_thread.threads = 1;
    against_plain_loop(state, 1u << 22, [&](std::uint32_t count) { tree::draw_in_parallel(count, one_thread); });
}
void all_cores_against_plain(benchmark::State& state) {
    against_plain_loop(state, 1u << 24, [](std::uint32_t count) { tree::draw_in_parallel(count); });
}
BENCHMARK(single_thread_against_plain)->Arg(1 << 24)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
// Counts just above the engine's threshold, where starting the threads weighs most.
BENCHMARK(all_cores_against_plain)
    ->Arg(1 << 18)
    ->Arg(1 << 20)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(all_cores_against_plain)
    ->Name("longest_count_against_plain")
    ->Arg(4294967295)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A view of the run's points drawn again beside the drawing itself, timed one after the other
// in every iteration: the whole screen at a window's 1440 x 1080 pixels (third argument 0), or
// the README's deep view at 1280 x 960 (1), lit or unlit (and, with second argument 1, shaded).
// The counter `times_drawing` is the mean of the view's time over the drawing's.
void view_against_drawing(benchmark::State& state) {
    tree::set_transform_table();  // the table, and the plane of the whole screen
    const auto count = static_cast<std::uint32_t>(state.range(0));
    const platform::view whole =
        state.range(2) == 0 ? platform::view{platform::fitted_to(platform::whole_screen(), 1440, 1080), 1440, 1080}
                            : platform::view{{-0.006, 0.3815, 0.006, 0.3905}, 1280, 960};
    const platform::session run;
    double ratios = 0;
    for (auto _ : state) {
        std::uint32_t start_state = 0;
        const double drawing = seconds_of([&] {
            start_state = platform::rand_state();
            tree::draw_in_parallel(count);
        });
        platform::view_marks marks(whole, state.range(1) != 0);
        const auto start = std::chrono::steady_clock::now();
        engine::walk_view(tree::current_table(), start_state, count, marks);
        const double view = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(marks.lit(0));
        ratios += view / drawing;
    }
    state.counters["times_drawing"] = ratios / static_cast<double>(state.iterations());
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(view_against_drawing)
    ->ArgsProduct({{4294967295}, {0, 1}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A shaded view of the run's first 2^28 points, the whole screen at a window's 1440 x 1080
// samples, on every core: counted (argument 0, the vector lanes) or hued by maps (1, the plain
// walk with the colour coordinate, engine/hue_sink.h). The counter: millions of points a second.
void hued_view(benchmark::State& state) {
    tree::set_transform_table();  // the table, and the plane of the whole screen
    constexpr std::uint32_t count = 1u << 28;
    const platform::view whole{platform::fitted_to(platform::whole_screen(), 1440, 1080), 1440, 1080};
    const platform::session run;
    const std::uint32_t start_state = platform::rand_state();
    double seconds = 0;
    for (auto _ : state) {
        platform::view_marks marks(whole, true, state.range(0) != 0);
        seconds += seconds_of([&] { engine::walk_view(tree::current_table(), start_state, count, marks); });
        benchmark::DoNotOptimize(marks.count(0));
    }
    state.counters["million_points_a_second"] =
        static_cast<double>(count) * static_cast<double>(state.iterations()) / seconds / 1e6;
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(hued_view)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A shaded frame of a view as a display shows it: the whole screen at a window's 1440 x 1080
// pixels, one sample a pixel, from the counts of the run's first N points (few a pixel, which
// are spread; or many, which are not). Timed: the picture stage's frame of it (the tone
// mapping, its table kept from the first frame), on one thread.
void shaded_frame(benchmark::State& state) {
    tree::set_transform_table();  // the table, and the plane of the whole screen
    const auto count = static_cast<std::uint32_t>(state.range(0));
    const platform::view whole{platform::fitted_to(platform::whole_screen(), 1440, 1080), 1440, 1080};
    const platform::session run;
    const std::uint32_t start_state = platform::rand_state();
    tree::draw_in_parallel(count);
    const auto marks = std::make_shared<platform::view_marks>(whole, true);
    engine::walk_view(tree::current_table(), start_state, count, *marks);
    const platform::picture_settings settings{whole.width, whole.height, platform::screen_look::sharp, {}};
    platform::rgba_frame frame;  // kept from frame to frame, as a display keeps it
    for (auto _ : state) {
        platform::remake_frame(frame, platform::view_source{marks, 14}, settings);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(shaded_frame)->Arg(1 << 20)->Arg(1 << 24)->Arg(1 << 28)->Unit(benchmark::kMillisecond);

// How soon a gesture's view shows its own first points, for the longest count: a zoom on the
// whole screen at a window's 1440 x 1080 pixels, timed from the gesture until the view's marks
// hold a point (the frame before that shows the picture before, moved). Each iteration is one
// gesture; its view is then given up.
void first_refined_frame(benchmark::State& state) {
    tree::set_transform_table();  // the table, and the plane of the whole screen
    const platform::session run;
    const std::uint32_t start_state = platform::rand_state();
    tree::draw_in_parallel(4294967295u);
    const engine::walk_table table = tree::current_table();
    const platform::screen_pixels screen = platform::screen();
    double longest = 0;
    for (auto _ : state) {
        platform::view_explorer looking;
        looking.set_walker([&](platform::view_marks& marks, const platform::view_walk& how) {
            engine::walk_view(table, start_state, 4294967295u, marks, how);
        });
        const platform::view_gesture zoom{platform::view_gesture::kind::zoom, 0.45, 0.3, 1.25, 1440, 1080};
        const auto asked = std::chrono::steady_clock::now();
        looking.take(std::vector{zoom}, UINT64_MAX, screen, [] { return true; });
        for (bool lit = false; !lit;) {
            const std::unique_ptr<platform::view_marks> now = looking.marks_now();
            for (std::int64_t pixel = 0; pixel < 1440 * 1080 && !lit; pixel += 1) lit = now->lit(pixel);
            if (!lit) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        state.SetIterationTime(waited);
        longest = std::max(longest, waited);
    }
    state.counters["longest_ms"] = longest * 1000;
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(first_refined_frame)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();

// A frame of the monitor's look computed on the processor by the picture stage (its rows on
// every core), from the screen of the longest count: at 1920 x 1440, and at 3840 x 2160 (a 4K
// display, the whole of it drawn).
void crt_frame(benchmark::State& state) {
    const platform::session run;
    tree::draw_in_parallel(4294967295u);
    const platform::screen_pixels screen = platform::screen();
    const platform::picture_settings settings{
        static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), platform::screen_look::crt, {}};
    platform::rgba_frame frame;  // kept from frame to frame, as the window keeps it
    for (auto _ : state) {
        platform::remake_frame(frame, platform::screen_source{&screen}, settings);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(crt_frame)->Args({1920, 1440})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// A 1920 x 1440 frame of the tree itself (--attractor): the whole screen (`which` 0: 1x), and
// 10^6x (1) and 10^12x (2) about a point of the tree beside copies of the trunk (the fixed point
// of w3 w2 w1 w2 w3). The profile of the trunk's heights, made once, is made here.
platform::view attractor_view(const engine::walk_table& table, std::int64_t which) {
    double x = 0, y = 0;
    for (int time = 0; time < 300; ++time)
        for (const int map : {3, 2, 1, 2, 3}) {
            const double next_x = table.a[map] * x + table.b[map] * y + table.e[map];
            y = table.c[map] * x + table.d[map] * y + table.f[map];
            x = next_x;
        }
    const platform::plane_rect whole = platform::fitted_to(platform::whole_screen(), 1920, 1440);
    const double magnification[] = {1, 1e6, 1e12};
    const double across = (whole.x1 - whole.x0) / magnification[which] / 2, down = across * 0.75;
    engine::attractor_measure(table, {whole, 8, 6}, 1);
    return {which == 0 ? whole : platform::plane_rect{x - across, y - down, x + across, y + down}, 1920, 1440};
}

// That frame (the first argument the view) on one core (threads 1) and on all (0); lit (0) or
// counted for shading (1); fine at once (0), as a poster, or coarse first (1), as a view on show.
void attractor_frame(benchmark::State& state) {
    tree::set_transform_table();
    const engine::walk_table table = tree::current_table();
    const platform::view shown = attractor_view(table, state.range(0));
    const auto threads = static_cast<unsigned>(state.range(1));
    platform::view_walk how;
    how.coarse_first = state.range(3) != 0;
    for (auto _ : state) {
        platform::view_marks marks(shown, state.range(2) != 0);
        engine::draw_attractor(table, marks, how, threads);
        benchmark::DoNotOptimize(marks.lit(0));
    }
}
BENCHMARK(attractor_frame)
    ->ArgsProduct({{0, 1, 2}, {1, 0}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The measure of that frame with pieces stopping below a quarter of a pixel (second argument 0,
// the fine picture's), a half (1), a pixel (2, the coarse picture's, engine::coarse_piece), 2 (3)
// or 4 pixels (4), on one core (third argument 1) and on all (0): the coarse picture's pass alone,
// and the others it was chosen from. "lit" counts the pixels with any measure.
void attractor_pass(benchmark::State& state) {
    tree::set_transform_table();
    const engine::walk_table table = tree::current_table();
    const platform::view shown = attractor_view(table, state.range(0));
    const double stops[] = {0.25, 0.5, 1, 2, 4};
    const auto threads = static_cast<unsigned>(state.range(2));
    std::size_t lit = 0;
    for (auto _ : state) {
        const std::vector<double> measure = engine::attractor_measure(table, shown, threads, {}, stops[state.range(1)]);
        lit = static_cast<std::size_t>(std::count_if(measure.begin(), measure.end(), [](double m) { return m > 0; }));
    }
    state.counters["lit"] = static_cast<double>(lit);
}
BENCHMARK(attractor_pass)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
