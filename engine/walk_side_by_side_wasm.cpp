// The walks side by side in WebAssembly's 128-bit vectors: the generator and the choice of the
// maps four lanes to a vector, the arithmetic two doubles to a vector; the eight walks go as
// two groups of four, one after the other.
//
// WebAssembly has no fused multiply-add, and needs none: every product here is exact in a
// double (a float times a float, a power of two times a double, a 16-bit scale times a float, a
// whole number times the window's width), so a product and then a sum round once, as the plain
// code's sum does, and as the AVX2 lanes' fused operations do. The checks are those of the
// AVX2 lanes (walk_side_by_side.cpp): a step any of whose roundings needs the extended format
// is done again, lane by lane, in the plain code.
#include <wasm_simd128.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "engine/walk_side_by_side.h"
#include "platform/services/random.h"

namespace engine {

namespace {

// A column of the table as four floats, one a map, for a pick by swizzle: the coefficients
// are floats, held in doubles.
v128_t float_column(const double (&column)[4]) {
    return wasm_f32x4_make(static_cast<float>(column[0]), static_cast<float>(column[1]), static_cast<float>(column[2]),
                           static_cast<float>(column[3]));
}
bool holds_floats(const double (&column)[4]) {
    return std::all_of(std::begin(column), std::end(column), [](double c) { return static_cast<float>(c) == c; });
}

// Each of four lanes' coefficients for its map, as doubles: lanes 0, 1 in `low`, 2, 3 in
// `high`. `bytes` picks, for each lane, the four bytes of its map's float.
struct pair_picks {
    v128_t low, high;
};
inline pair_picks picked(v128_t column, v128_t bytes) {
    const v128_t floats = wasm_i8x16_swizzle(column, bytes);
    return {wasm_f64x2_promote_low_f32x4(floats),
            wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(floats, floats, 2, 3, 2, 3))};
}

// m1 v1 + m2 v2 + add rounded to floats, two at a time: the AVX2 lanes' round_to_float. The
// floats are in lanes 0 and 1 of `result`; `uncertain` is set in a lane whose two ends round to
// different floats, and nowhere else.
struct rounded {
    v128_t result, uncertain;
};
template <bool nothing_added>
inline rounded round_to_float(v128_t s1, v128_t s2, v128_t added_reach, v128_t part_scale) {
    if constexpr (nothing_added) {
        // The part keeps the sign of s1, which saves an abs (a few per cent of the browser's
        // speed): s1 - part and s1 + part are still the two ends, and where they agree either
        // is the result. For s1 = -0 the sum with the zero e is +0, and that is s1 - part,
        // -0 - -0; the other end is -0.
        const v128_t part = wasm_f64x2_mul(s1, part_scale);  // exact: a power of two
        const v128_t low = wasm_f32x4_demote_f64x2_zero(wasm_f64x2_sub(s1, part));
        const v128_t high = wasm_f32x4_demote_f64x2_zero(wasm_f64x2_add(s1, part));
        return {low, wasm_f32x4_ne(low, high)};
    } else {
        const v128_t part = wasm_f64x2_mul(wasm_f64x2_abs(s1), part_scale);
        const v128_t margin = wasm_f64x2_add(part, added_reach);
        const v128_t low = wasm_f32x4_demote_f64x2_zero(wasm_f64x2_sub(s2, margin));
        const v128_t high = wasm_f32x4_demote_f64x2_zero(wasm_f64x2_add(s2, margin));
        return {low, wasm_f32x4_ne(low, high)};
    }
}

struct pair_table {
    v128_t x_limit, y_limit, e_reach, f_reach, part_scale;
    bool x_offset, y_offset;
};
// A value the compiler cannot see through, so that it is kept in a local. The compiler would
// make a constant vector again at every use, as cheap, and the browser builds each such
// constant from immediates, several instructions a time: the loop's constants made that way cost
// Chromium a tenth of its speed. (A splat of the table's numbers is likewise converted and
// splatted again in the loop.)
inline v128_t kept(v128_t v) {
    volatile v128_t held = v;
    return held;
}
// 2^-50 times the largest |add| of a column.
v128_t added_reach(const double (&column)[4]) {
    const double largest =
        std::max({std::fabs(column[0]), std::fabs(column[1]), std::fabs(column[2]), std::fabs(column[3])});
    return wasm_f64x2_splat(0x1p-50 * largest);
}

// The lanes where low <= v < high.
inline v128_t within(v128_t v, v128_t low, v128_t high) {
    return wasm_v128_and(wasm_f64x2_ge(v, low), wasm_f64x2_lt(v, high));
}

// One pair of walks: its step, and the lanes where it is uncertain.
struct pair_step {
    v128_t x, y, uncertain;
};
template <bool zero_e>
inline pair_step step_pair(const pair_table& t, v128_t x, v128_t y, v128_t a, v128_t b, v128_t c, v128_t d, v128_t e,
                           v128_t f) {
    const v128_t x1 = wasm_f64x2_add(wasm_f64x2_mul(a, x), wasm_f64x2_mul(b, y));
    const v128_t y1 = wasm_f64x2_add(wasm_f64x2_mul(c, x), wasm_f64x2_mul(d, y));
    const rounded new_x = round_to_float<zero_e>(x1, zero_e ? x1 : wasm_f64x2_add(x1, e), t.e_reach, t.part_scale);
    const rounded new_y = round_to_float<false>(y1, wasm_f64x2_add(y1, f), t.f_reach, t.part_scale);
    pair_step step;
    step.x = wasm_f64x2_promote_low_f32x4(new_x.result);
    step.y = wasm_f64x2_promote_low_f32x4(new_y.result);
    step.uncertain = wasm_v128_or(new_x.uncertain, new_y.uncertain);
    if (t.x_offset) step.uncertain = wasm_v128_or(step.uncertain, wasm_f64x2_lt(wasm_f64x2_abs(step.x), t.x_limit));
    if (t.y_offset) step.uncertain = wasm_v128_or(step.uncertain, wasm_f64x2_lt(wasm_f64x2_abs(step.y), t.y_limit));
    return step;
}

// The last step of the window's lanes: each new point's window index, marked in the worker's
// table of the window (mark_index).
struct window_marks {
    v128_t xscale, xoffset, yscale, yoffset, left, right, bottom, top, width, origin;
    std::uint8_t* reached;

    using source = std::uint8_t*;
    static window_marks from(const walk_table& table, std::uint8_t* reached) {
        constexpr double origin = -window_bottom * window_width - window_left;  // the index of (0, 0)
        return {kept(wasm_f64x2_splat(table.xscale)),
                kept(wasm_f64x2_splat(table.xoffset)),
                kept(wasm_f64x2_splat(table.yscale)),
                kept(wasm_f64x2_splat(table.yoffset)),
                kept(wasm_f64x2_splat(window_left)),
                kept(wasm_f64x2_splat(window_right)),
                kept(wasm_f64x2_splat(window_bottom)),
                kept(wasm_f64x2_splat(window_top)),
                kept(wasm_f64x2_splat(window_width)),
                kept(wasm_f64x2_splat(origin + 0x1p52)),
                reached};
    }

    // The logical point, truncated in place: whole numbers in doubles (the AVX2 lanes' test).
    // The index is a whole number below 2^31 for a point in the window, so that 2^52 added to
    // it leaves it, exact, in the low 32 bits of the double (32-bit lanes 0 and 2): no
    // conversion is needed.
    void indices_of(const pair_step& step, v128_t& inside, v128_t& indices) const {
        const v128_t px = wasm_f64x2_trunc(wasm_f64x2_add(wasm_f64x2_mul(xscale, step.x), xoffset));
        const v128_t py = wasm_f64x2_trunc(wasm_f64x2_add(wasm_f64x2_mul(yscale, step.y), yoffset));
        inside = wasm_v128_and(within(px, left, right), within(py, bottom, top));
        indices = wasm_f64x2_add(wasm_f64x2_mul(py, width), wasm_f64x2_add(px, origin));
    }

    void mark(const pair_step& first, const pair_step& second) const {
        v128_t first_inside, first_indices, second_inside, second_indices;
        indices_of(first, first_inside, first_indices);
        indices_of(second, second_inside, second_indices);
        const auto index = [](v128_t indices, int lane) {
            return static_cast<std::uint32_t>(lane ? wasm_i32x4_extract_lane(indices, 2)
                                                   : wasm_i32x4_extract_lane(indices, 0));
        };
        if (wasm_i64x2_all_true(wasm_v128_and(first_inside, second_inside))) [[likely]] {
            mark_index(reached, index(first_indices, 0));
            mark_index(reached, index(first_indices, 1));
            mark_index(reached, index(second_indices, 0));
            mark_index(reached, index(second_indices, 1));
        } else {
            if (wasm_i64x2_extract_lane(first_inside, 0)) mark_index(reached, index(first_indices, 0));
            if (wasm_i64x2_extract_lane(first_inside, 1)) mark_index(reached, index(first_indices, 1));
            if (wasm_i64x2_extract_lane(second_inside, 0)) mark_index(reached, index(second_indices, 0));
            if (wasm_i64x2_extract_lane(second_inside, 1)) mark_index(reached, index(second_indices, 1));
        }
    }
};

// The last step of a view's lanes, as the AVX2 lanes' view_step_marks: each new point's pixel
// of the view, added to its marks; where the double arithmetic cannot tell on which side of a
// pixel's edge a point lies, the exact rule (view_mapping) decides, lane by lane.
struct view_step_marks {
    v128_t x0, y1, across, down, width, height, margin, beyond_margin, trunk_column, zero, index_bias, outside;
    const view_plot* plot;
    // The indices of the points that fell plainly inside (-1 for the others of their step),
    // added after the loop or whenever this is full: the loop then holds the walk and one store
    // a step, not the additions' branches (with them, the longest count's view took a quarter
    // longer in the browser's engine).
    static constexpr int held = 1024;
    alignas(16) mutable std::int32_t pending[held];
    mutable int pending_count = 0;

    ~view_step_marks() { add_pending(); }

    void add_pending() const {
        std::uint64_t inside = 0;
        for (int n = 0; n < pending_count; ++n) inside += pending[n] >= 0;
        plot->held += inside;
        if (std::uint8_t* const own = plot->own) {
            for (int n = 0; n < pending_count; ++n)
                if (const std::int32_t at = pending[n]; at >= 0 && ++own[at] == 0) [[unlikely]]
                    plot->batch->carry(at);
        } else if (!plot->batch) {
            platform::view_marks& marks = plot->marks;
            for (int n = 0; n < pending_count; ++n) marks.add_shared(pending[n]);  // -1 adds nothing
        } else {
            for (int n = 0; n < pending_count; ++n)
                if (pending[n] >= 0) plot->add_counted(pending[n]);
        }
        pending_count = 0;
    }

    using source = const view_plot*;
    static view_step_marks from(const walk_table&, const view_plot* plot) {
        const platform::view& shown = plot->marks.shown();
        return {kept(wasm_f64x2_splat(shown.rect.x0)),
                kept(wasm_f64x2_splat(shown.rect.y1)),
                kept(wasm_f64x2_splat(shown.width / (shown.rect.x1 - shown.rect.x0))),
                kept(wasm_f64x2_splat(shown.height / (shown.rect.y1 - shown.rect.y0))),
                kept(wasm_f64x2_splat(shown.width)),
                kept(wasm_f64x2_splat(shown.height)),
                kept(wasm_f64x2_splat(platform::view_mapping::near_an_edge)),
                kept(wasm_f64x2_splat(1.0 - platform::view_mapping::near_an_edge)),
                kept(wasm_f64x2_splat(plot->mapping.trunk_column())),
                kept(wasm_f64x2_splat(0.0)),
                kept(wasm_f64x2_splat(0x1p52)),
                kept(wasm_i32x4_splat(-1)),
                plot,
                {},
                0};
    }

    // The lanes near an edge of a pixel (t within the margin of a whole number).
    v128_t near_edge(v128_t t, v128_t whole) const {
        const v128_t part = wasm_f64x2_sub(t, whole);
        return wasm_v128_or(wasm_f64x2_le(part, margin), wasm_f64x2_ge(part, beyond_margin));
    }

    // A pair's lanes that fall plainly in a pixel of the view (`plain`, all ones in a lane), the
    // lanes near a pixel's edge (`near`), and each lane's index: a whole number below 2^28 in
    // the low 32 bits of a double, 2^52 added (exact: the product and the sum are whole numbers
    // below 2^52 too), as the window's lanes take theirs.
    struct pair_lanes {
        v128_t plain, near, indices;
    };
    pair_lanes lanes_of(v128_t x, v128_t y) const {
        const v128_t t = wasm_f64x2_mul(wasm_f64x2_sub(x, x0), across);
        const v128_t u = wasm_f64x2_mul(wasm_f64x2_sub(y1, y), down);
        // The trunk's points (x = 0) take the column view_mapping found for it once.
        const v128_t on_trunk = wasm_f64x2_eq(x, zero);
        const v128_t floor_t = wasm_f64x2_floor(t);
        const v128_t column = wasm_v128_bitselect(trunk_column, floor_t, on_trunk);
        const v128_t row = wasm_f64x2_floor(u);
        const v128_t inside = wasm_v128_and(wasm_v128_and(wasm_f64x2_ge(column, zero), wasm_f64x2_lt(column, width)),
                                            wasm_v128_and(wasm_f64x2_ge(row, zero), wasm_f64x2_lt(row, height)));
        const v128_t near = wasm_v128_or(wasm_v128_andnot(near_edge(t, floor_t), on_trunk), near_edge(u, row));
        return {wasm_v128_andnot(inside, near), near,
                wasm_f64x2_add(wasm_f64x2_add(wasm_f64x2_mul(row, width), column), index_bias)};
    }

    // The four lanes of a step together: their masks and indices in one vector of 32-bit lanes
    // each (the low halves of the pairs' 64-bit lanes). The indices of the lanes plainly inside
    // are held for later, -1 for the others; a lane near an edge goes to the exact rule at once.
    void mark(const pair_step& first, const pair_step& second) const {
        const pair_lanes a = lanes_of(first.x, first.y), b = lanes_of(second.x, second.y);
        const v128_t plain = wasm_i32x4_shuffle(a.plain, b.plain, 0, 2, 4, 6);
        if (wasm_v128_any_true(plain)) [[likely]] {
            wasm_v128_store(pending + pending_count,
                            wasm_v128_bitselect(wasm_i32x4_shuffle(a.indices, b.indices, 0, 2, 4, 6), outside, plain));
            pending_count += 4;
            if (pending_count == held) [[unlikely]]
                add_pending();
        }
        const int near = wasm_i32x4_bitmask(wasm_i32x4_shuffle(a.near, b.near, 0, 2, 4, 6));
        if (near == 0) [[likely]]
            return;
        for (int lane = 0; lane < 4; ++lane) {
            if (near >> lane & 1) {
                const pair_step& step = lane < 2 ? first : second;
                const double px = lane & 1 ? wasm_f64x2_extract_lane(step.x, 1) : wasm_f64x2_extract_lane(step.x, 0);
                const double py = lane & 1 ? wasm_f64x2_extract_lane(step.y, 1) : wasm_f64x2_extract_lane(step.y, 0);
                plot->add(plot->mapping.pixel_of(static_cast<float>(px), static_cast<float>(py)));
            }
        }
    }
};

// The test j >= p for j in the high half of the generator's state, as it stands there.
inline v128_t threshold(int p) { return wasm_i32x4_splat(((p - 1) << 16) | 0xffff); }

// Lanes walk four at a time (the generator in one vector, the arithmetic in two pairs): the
// walks are independent, and eight at once hold more vectors than the processor has
// registers for (four at a time walked a quarter faster).
constexpr std::uint32_t group_lanes = 4;

// Walks the group up to `steps` steps and stops before a step where any rounding needs the
// extended format; returns the steps walked. It calls nothing, so that the walks stay in
// registers.
template <bool zero_e, typename Marks>
std::uint64_t vector_steps(const walk_table& table, walk_point* points, std::uint32_t* states, std::uint64_t steps,
                           typename Marks::source source) {
    const Marks marks = Marks::from(table, source);
    const v128_t a = float_column(table.a), b = float_column(table.b), c = float_column(table.c),
                 d = float_column(table.d), e = float_column(table.e), f = float_column(table.f);
    const v128_t threshold0 = threshold(table.p0), threshold1 = threshold(table.p1), threshold2 = threshold(table.p2);
    const v128_t multiplier = kept(wasm_i32x4_splat(static_cast<int>(platform::rand_multiplier)));
    const v128_t increment = kept(wasm_i32x4_splat(static_cast<int>(platform::rand_increment)));
    const v128_t j_bits = kept(wasm_i32x4_splat(32767 << 16)), map_bytes = kept(wasm_i32x4_splat(-0x04040404)),
                 first_bytes = kept(wasm_i32x4_splat(0x03020100));
    pair_table t;
    t.x_limit = kept(wasm_f64x2_splat(logical_limit(table.xscale)));
    t.y_limit = kept(wasm_f64x2_splat(logical_limit(table.yscale)));
    t.e_reach = kept(added_reach(table.e));
    t.f_reach = kept(added_reach(table.f));
    t.part_scale = kept(wasm_f64x2_splat(0x1p-50));
    t.x_offset = table.xoffset != 0;
    t.y_offset = table.yoffset != 0;

    v128_t state = wasm_v128_load(states);
    v128_t x0 = wasm_f64x2_make(points[0].x, points[1].x), y0 = wasm_f64x2_make(points[0].y, points[1].y);
    v128_t x1 = wasm_f64x2_make(points[2].x, points[3].x), y1 = wasm_f64x2_make(points[2].y, points[3].y);

    std::uint64_t n = 0;
    for (; n < steps; ++n) {
        const v128_t next = wasm_i32x4_add(wasm_i32x4_mul(state, multiplier), increment);
        const v128_t j = wasm_v128_and(next, j_bits);  // rand_value, not shifted down
        // Minus the map: each threshold j has reached gives -1. A lane's map picks the bytes
        // 4 map to 4 map + 3 of a column.
        const v128_t minus_map = wasm_i32x4_add(
            wasm_i32x4_add(wasm_i32x4_gt(j, threshold0), wasm_i32x4_gt(j, threshold1)), wasm_i32x4_gt(j, threshold2));
        const v128_t bytes = wasm_i32x4_add(wasm_i32x4_mul(minus_map, map_bytes), first_bytes);
        const pair_picks pa = picked(a, bytes), pb = picked(b, bytes), pc = picked(c, bytes), pd = picked(d, bytes),
                         pf = picked(f, bytes);
        const pair_picks pe = zero_e ? pair_picks{wasm_f64x2_splat(0), wasm_f64x2_splat(0)} : picked(e, bytes);
        const pair_step first = step_pair<zero_e>(t, x0, y0, pa.low, pb.low, pc.low, pd.low, pe.low, pf.low);
        const pair_step second = step_pair<zero_e>(t, x1, y1, pa.high, pb.high, pc.high, pd.high, pe.high, pf.high);
        if (wasm_v128_any_true(wasm_v128_or(first.uncertain, second.uncertain))) [[unlikely]]
            break;
        marks.mark(first, second);
        state = next;
        x0 = first.x;
        y0 = first.y;
        x1 = second.x;
        y1 = second.y;
    }
    wasm_v128_store(states, state);
    points[0] = {static_cast<float>(wasm_f64x2_extract_lane(x0, 0)),
                 static_cast<float>(wasm_f64x2_extract_lane(y0, 0))};
    points[1] = {static_cast<float>(wasm_f64x2_extract_lane(x0, 1)),
                 static_cast<float>(wasm_f64x2_extract_lane(y0, 1))};
    points[2] = {static_cast<float>(wasm_f64x2_extract_lane(x1, 0)),
                 static_cast<float>(wasm_f64x2_extract_lane(y1, 0))};
    points[3] = {static_cast<float>(wasm_f64x2_extract_lane(x1, 1)),
                 static_cast<float>(wasm_f64x2_extract_lane(y1, 1))};
    return n;
}

}  // namespace

namespace {

// The groups one after the other: the walks are independent, and each marks the same points
// whenever it walks. `step_each(points, states)` steps a group's lanes in the plain code.
template <typename Marks, typename StepEach>
bool walk_groups(const walk_table& table, walk_point (&points)[walk_lanes], std::uint32_t (&states)[walk_lanes],
                 std::uint64_t steps, typename Marks::source source, StepEach step_each) {
    // The picks take the coefficients as floats; a table that held anything else would walk
    // in the plain lanes.
    for (const auto* column : {&table.a, &table.b, &table.c, &table.d, &table.e, &table.f})
        if (!holds_floats(*column)) return false;
    const bool zero_e = adds_plus_zero_e(table);
    for (std::uint32_t first = 0; first < walk_lanes; first += group_lanes) {
        walk_point* const group_points = points + first;
        std::uint32_t* const group_states = states + first;
        walk_with_fall_backs(
            steps, [&] { step_each(group_points, group_states); },
            [&](std::uint64_t most) {
                return zero_e ? vector_steps<true, Marks>(table, group_points, group_states, most, source)
                              : vector_steps<false, Marks>(table, group_points, group_states, most, source);
            });
    }
    return true;
}

}  // namespace

bool walk_side_by_side_wasm(const walk_table& table, walk_point (&points)[walk_lanes],
                            std::uint32_t (&states)[walk_lanes], std::uint64_t steps, std::uint8_t* reached) {
    return walk_groups<window_marks>(table, points, states, steps, reached,
                                     [&](walk_point* group_points, std::uint32_t* group_states) {
                                         step_each_lane(table, group_points, group_states, group_lanes, reached);
                                     });
}

bool walk_side_by_side_view_wasm(const walk_table& table, walk_point (&points)[walk_lanes],
                                 std::uint32_t (&states)[walk_lanes], std::uint64_t steps, const view_plot& plot) {
    return walk_groups<view_step_marks>(table, points, states, steps, &plot,
                                        [&](walk_point* group_points, std::uint32_t* group_states) {
                                            step_each_lane_view(table, group_points, group_states, group_lanes, plot);
                                        });
}

}  // namespace engine
