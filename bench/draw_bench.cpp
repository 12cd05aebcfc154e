// Iterations per second of the drawing loop.
#include <benchmark/benchmark.h>

#include "platform/graphics.h"
#include "platform/random.h"
#include "tree/draw.h"
#include "tree/table.h"

namespace {

void serial_loop(benchmark::State& state) {
    const auto count = state.range(0);
    tree::set_transform_table();
    for (auto _ : state) {
        platform::set_rand_state(1);
        platform::_setvideomode(16);
        tree::image_draw(15, count);
        benchmark::DoNotOptimize(tree::x);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(serial_loop)->Arg(1 << 20)->Arg(1 << 24)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
