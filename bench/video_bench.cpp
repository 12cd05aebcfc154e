// A flight's video: 10 s of the tree itself at 1280 x 960 and 30 frames a second (300 frames),
// from the whole screen into a curl of a branch 12,000 times closer, lit (0) or shaded (1),
// as an MP4 (0) or a WebM (1), written to the temporary folder; and the same frames walked and
// made without an encoder, for the share the encoder adds. Each run takes seconds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "engine/attractor.h"
#include "platform/output/flight_video.h"
#include "platform/picture/frame.h"
#include "platform/view/flight.h"
#include "platform/view/shading.h"
#include "platform/view/view.h"
#include "tree/table.h"

namespace {

constexpr int width = 1280, height = 960;
const platform::plane_rect curl{-0.16384, 0.226195, -0.16377, 0.2262475};

platform::flight_plan plan_of(bool shaded, bool webm) {
    tree::set_transform_table();
    platform::flight_plan plan;
    plan.path = (std::filesystem::temp_directory_path() / (webm ? "video_bench.webm" : "video_bench.mp4")).string();
    plan.from = platform::fitted_to(platform::whole_screen(), width, height);
    plan.to = platform::fitted_to(curl, width, height);
    plan.width = width;
    plan.height = height;
    plan.seconds = 10;
    plan.fps = 30;
    plan.shaded = shaded;
    plan.tone.oversample = 2;  // as --save takes it at this size
    return plan;
}

platform::view_walker tree_itself() {
    const engine::walk_table table = tree::current_table();
    return [table](platform::view_marks& marks, const platform::view_walk& how) {
        engine::draw_attractor(table, marks, how);
    };
}

void flight_video(benchmark::State& state) {
    const platform::flight_plan plan = plan_of(state.range(0) != 0, state.range(1) != 0);
    const platform::view_walker walker = tree_itself();
    for (auto _ : state) {
        const platform::flight_made made = platform::write_flight(plan, walker, {}, nullptr);
        if (!made.written || made.frames != 300) state.SkipWithError("the video was not written whole");
    }
    state.counters["frames/s"] = benchmark::Counter(300, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(plan.path)) / 1e6;
    std::filesystem::remove(plan.path);
}
BENCHMARK(flight_video)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void flight_frames_alone(benchmark::State& state) {
    const platform::flight_plan plan = plan_of(state.range(0) != 0, false);
    const platform::view_walker walker = tree_itself();
    for (auto _ : state) {
        for (int n = 0; n < 300; ++n) {
            const platform::view shown{platform::flight_at(plan.from, plan.to, platform::flight_time(n, 300)), width,
                                       height};
            const auto marks = std::make_shared<platform::view_marks>(
                plan.shaded ? platform::samples_of(shown, plan.tone.oversample) : shown, plan.shaded);
            walker(*marks, {});
            platform::picture_settings settings;
            settings.width = width;
            settings.height = height;
            settings.tone = plan.tone;
            benchmark::DoNotOptimize(platform::make_frame(platform::view_source{marks, 15}, settings).pixels.data());
        }
    }
    state.counters["frames/s"] = benchmark::Counter(300, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(flight_frames_alone)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
