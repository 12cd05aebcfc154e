#pragma once
// Eight walks side by side, each point marked in a table of the points reached. One walk is a chain of
// dependent roundings that leaves the processor mostly waiting; eight independent ones keep it
// busy: with AVX2 and FMA, the generator and the choice of maps in one vector of eight lanes,
// the arithmetic in two vectors of four whose steps interleave; with AVX-512, all of it in one
// vector of eight; in WebAssembly, in vectors of four and of two.
#include <cstdint>

#include "engine/step_double.h"
#include "platform/services/graphics.h"
#include "platform/view/view.h"

// AVX-512 and AVX2 on x86-64, chosen as the processor has them.
#if defined(__x86_64__) && !FRACTAL_TREE_PORTABLE
#define FRACTAL_TREE_AVX512_LANES 1
#define FRACTAL_TREE_AVX2_LANES 1
#else
#define FRACTAL_TREE_AVX512_LANES 0
#define FRACTAL_TREE_AVX2_LANES 0
#endif

// WebAssembly's 128-bit vectors, where the build has them (-msimd128).
#if defined(__wasm_simd128__) && !FRACTAL_TREE_PORTABLE
#define FRACTAL_TREE_WASM_LANES 1
#else
#define FRACTAL_TREE_WASM_LANES 0
#endif

namespace engine {

constexpr std::uint32_t walk_lanes = 8;

// The window points the walks have reached: a byte each, 1 where reached. A byte is set with
// one store, without reading the rest of it first, and a point reached before is only read,
// which a table of bits could not give at this speed; 300 KB a worker are affordable.
constexpr int reached_bytes = window_points;
// A point already marked is only read: once the picture has filled in, the walks store
// nothing. (A store to the table can be taken for one to the values a loop keeps on the
// stack, where the two addresses agree in their low twelve bits and a few others: the
// processor then holds the next step's loads of those values back until the store is done,
// which cost up to a third of the speed, depending on where the table happened to lie.)
inline void mark_index(std::uint8_t* reached, std::uint32_t index) {
    if (!reached[index]) [[unlikely]]
        reached[index] = 1;
}
// A window_index: -1, outside the window, marks nothing.
inline void mark_reached(std::uint8_t* reached, int index) {
    if (index >= 0) mark_index(reached, static_cast<std::uint32_t>(index));
}

// Walks each of the eight points `steps` steps with its own generator state, marking in
// `reached` (reached_bytes long) the window_index of every point inside the plotting window.
void walk_side_by_side(const walk_table& table, walk_point (&points)[walk_lanes], std::uint32_t (&states)[walk_lanes],
                       std::uint64_t steps, std::uint8_t* reached);

// What the vector lanes share. The float at or just above 2 / |scale|: a coordinate smaller
// than it in size, times the scale, is below 2 in size, where scale v + offset may not be
// exact in a double (exact_logical's test), so the step goes to the plain code.
float logical_limit(std::int16_t scale);
// Whether e is +0 for every map (the tree's table), so that the lanes may leave its sum out:
// +0 only, as adding -0 leaves a -0 sum as it is.
bool adds_plus_zero_e(const walk_table& table);

// One step of each of `count` walks in the plain code: where the vector lanes fall back.
void step_each_lane(const walk_table& table, walk_point* points, std::uint32_t* states, std::uint32_t count,
                    std::uint8_t* reached);

// Walks `steps` steps with a vector loop, `vector_steps(most)`, that walks up to `most` steps
// and stops before a step any of whose roundings needs the extended format, returning the
// steps it walked: such a step (once in millions) is done lane by lane in the exact plain code,
// `step_each()`, and the vector loop goes on after it.
template <typename StepEach, typename VectorSteps>
void walk_with_fall_backs(std::uint64_t steps, StepEach step_each, VectorSteps vector_steps) {
    for (std::uint64_t done = 0; done < steps;) {
        done += vector_steps(steps - done);
        if (done == steps) break;
        step_each();
        ++done;
    }
}

// The last step of the lanes for a view (view.h) instead of the window: each point's pixel of
// `mapping`, added to `marks`, which the workers share.
struct view_plot {
    const platform::view_mapping& mapping;
    platform::view_marks& marks;
    const platform::view_walk& how;  // when it stops, and the turns it takes on the only thread
    // The walking thread's own count of the points that fell in the view, which it adds to the
    // marks' (view_marks::add_points_held) when it publishes: one atomic addition a block, not
    // a point. The lanes that add many points at once count them at once.
    std::uint64_t& held;
    platform::count_batch* batch = nullptr;  // the walking thread's own, where the marks are counts
    std::uint8_t* own = nullptr;             // its byte a pixel, where it counts in one (count_batch)

    void add(std::int64_t index) const {
        if (index < 0) return;
        ++held;
        add_counted(index);
    }
    // A pixel of the view whose point is counted in `held` already (by lanes that count many).
    void add_counted(std::int64_t index) const {
        if (own) {
            if (++own[index] == 0) [[unlikely]]
                batch->carry(index);
        } else if (batch) {
            batch->add(index);
        } else {
            marks.add_shared(index);
        }
    }
};

// The same walks as walk_side_by_side, each point added at its pixel of the view.
void walk_side_by_side_view(const walk_table& table, walk_point (&points)[walk_lanes],
                            std::uint32_t (&states)[walk_lanes], std::uint64_t steps, const view_plot& plot);
// One step of each of `count` walks in the plain code, for a view.
void step_each_lane_view(const walk_table& table, walk_point* points, std::uint32_t* states, std::uint32_t count,
                         const view_plot& plot);

// The vector lanes of x86-64: all eight walks in one vector of AVX-512
// (walk_side_by_side_avx512.cpp), or in two of AVX2 (walk_side_by_side.cpp); each false, having
// walked nothing, on a processor without its extensions. walk_side_by_side takes the first the
// processor has.
#if FRACTAL_TREE_AVX512_LANES
bool walk_side_by_side_avx512(const walk_table& table, walk_point (&points)[walk_lanes],
                              std::uint32_t (&states)[walk_lanes], std::uint64_t steps, std::uint8_t* reached);
// And for a view.
bool walk_side_by_side_view_avx512(const walk_table& table, walk_point (&points)[walk_lanes],
                                   std::uint32_t (&states)[walk_lanes], std::uint64_t steps, const view_plot& plot);
#endif
#if FRACTAL_TREE_AVX2_LANES
bool walk_side_by_side_avx2(const walk_table& table, walk_point (&points)[walk_lanes],
                            std::uint32_t (&states)[walk_lanes], std::uint64_t steps, std::uint8_t* reached);
// And for a view.
bool walk_side_by_side_view_avx2(const walk_table& table, walk_point (&points)[walk_lanes],
                                 std::uint32_t (&states)[walk_lanes], std::uint64_t steps, const view_plot& plot);
#endif

// WebAssembly's vector lanes (walk_side_by_side_wasm.cpp), in builds with 128-bit SIMD; false,
// having walked nothing, for a table whose coefficients are not all floats.
#if FRACTAL_TREE_WASM_LANES
bool walk_side_by_side_wasm(const walk_table& table, walk_point (&points)[walk_lanes],
                            std::uint32_t (&states)[walk_lanes], std::uint64_t steps, std::uint8_t* reached);
// And for a view.
bool walk_side_by_side_view_wasm(const walk_table& table, walk_point (&points)[walk_lanes],
                                 std::uint32_t (&states)[walk_lanes], std::uint64_t steps, const view_plot& plot);
#endif

// The portable lanes: the same in plain C++, for processors without AVX2 and FMA and builds with
// FRACTAL_TREE_PORTABLE (and to test the other against).
void walk_side_by_side_plain(const walk_table& table, walk_point (&points)[walk_lanes],
                             std::uint32_t (&states)[walk_lanes], std::uint64_t steps, std::uint8_t* reached);

}  // namespace engine
