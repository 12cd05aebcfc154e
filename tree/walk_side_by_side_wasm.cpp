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

#include "platform/services/random.h"
#include "tree/walk_side_by_side.h"

namespace tree {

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
    return {wasm_f64x2_promote_low_f32x4(floats), wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(floats, floats, 2, 3, 2, 3))};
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
    v128_t xscale, xoffset, yscale, yoffset, x_limit, y_limit, e_reach, f_reach;
    v128_t part_scale, left, right, bottom, top, width, origin;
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
    const double largest = std::max({std::fabs(column[0]), std::fabs(column[1]), std::fabs(column[2]), std::fabs(column[3])});
    return wasm_f64x2_splat(0x1p-50 * largest);
}

// The lanes where low <= v < high.
inline v128_t within(v128_t v, v128_t low, v128_t high) {
    return wasm_v128_and(wasm_f64x2_ge(v, low), wasm_f64x2_lt(v, high));
}

// One pair of walks: its step, the window test and the window indices (in the low 32 bits of
// each double of `indices`: 32-bit lanes 0 and 2).
struct pair_step {
    v128_t x, y, uncertain, inside, indices;
};
template <bool zero_e>
inline pair_step step_pair(const pair_table& t, v128_t x, v128_t y, v128_t a, v128_t b, v128_t c, v128_t d, v128_t e, v128_t f) {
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

    // The logical point, truncated in place: whole numbers in doubles (the AVX2 lanes' test).
    // The index is a whole number below 2^31 for a point in the window, so that 2^52 added to
    // it leaves it, exact, in the low 32 bits of the double: no conversion is needed.
    const v128_t px = wasm_f64x2_trunc(wasm_f64x2_add(wasm_f64x2_mul(t.xscale, step.x), t.xoffset));
    const v128_t py = wasm_f64x2_trunc(wasm_f64x2_add(wasm_f64x2_mul(t.yscale, step.y), t.yoffset));
    step.inside = wasm_v128_and(within(px, t.left, t.right), within(py, t.bottom, t.top));
    step.indices = wasm_f64x2_add(wasm_f64x2_mul(py, t.width), wasm_f64x2_add(px, t.origin));
    return step;
}

// The test j >= p for j in the high half of the generator's state, as it stands there.
inline v128_t threshold(int p) { return wasm_i32x4_splat(((p - 1) << 16) | 0xffff); }

// Lanes walk four at a time (the generator in one vector, the arithmetic in two pairs): the
// walks are independent, and eight at once hold more vectors than the processor has
// registers for (four at a time walked a quarter faster).
constexpr std::uint32_t group_lanes = 4;

// Walks the group up to `steps` steps and stops before a step where any rounding needs the
// extended format; returns the steps walked. It calls nothing, so that the walks stay in
// registers.
template <bool zero_e>
std::uint64_t vector_steps(const walk_table& table, walk_point* points, std::uint32_t* states, std::uint64_t steps,
                           std::uint8_t* reached) {
    const v128_t a = float_column(table.a), b = float_column(table.b), c = float_column(table.c), d = float_column(table.d),
                 e = float_column(table.e), f = float_column(table.f);
    const v128_t threshold0 = threshold(table.p0), threshold1 = threshold(table.p1), threshold2 = threshold(table.p2);
    const v128_t multiplier = kept(wasm_i32x4_splat(static_cast<int>(platform::rand_multiplier)));
    const v128_t increment = kept(wasm_i32x4_splat(static_cast<int>(platform::rand_increment)));
    const v128_t j_bits = kept(wasm_i32x4_splat(32767 << 16)), map_bytes = kept(wasm_i32x4_splat(-0x04040404)),
                 first_bytes = kept(wasm_i32x4_splat(0x03020100));
    pair_table t;
    t.xscale = kept(wasm_f64x2_splat(table.xscale));
    t.xoffset = kept(wasm_f64x2_splat(table.xoffset));
    t.yscale = kept(wasm_f64x2_splat(table.yscale));
    t.yoffset = kept(wasm_f64x2_splat(table.yoffset));
    t.x_limit = kept(wasm_f64x2_splat(logical_limit(table.xscale)));
    t.y_limit = kept(wasm_f64x2_splat(logical_limit(table.yscale)));
    t.e_reach = kept(added_reach(table.e));
    t.f_reach = kept(added_reach(table.f));
    t.part_scale = kept(wasm_f64x2_splat(0x1p-50));
    t.left = kept(wasm_f64x2_splat(window_left));
    t.right = kept(wasm_f64x2_splat(window_right));
    t.bottom = kept(wasm_f64x2_splat(window_bottom));
    t.top = kept(wasm_f64x2_splat(window_top));
    t.width = kept(wasm_f64x2_splat(window_width));
    constexpr double origin = -window_bottom * window_width - window_left;  // the index of (0, 0)
    t.origin = kept(wasm_f64x2_splat(origin + 0x1p52));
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
        const v128_t minus_map = wasm_i32x4_add(wasm_i32x4_add(wasm_i32x4_gt(j, threshold0), wasm_i32x4_gt(j, threshold1)),
                                                wasm_i32x4_gt(j, threshold2));
        const v128_t bytes =
            wasm_i32x4_add(wasm_i32x4_mul(minus_map, map_bytes), first_bytes);
        const pair_picks pa = picked(a, bytes), pb = picked(b, bytes), pc = picked(c, bytes), pd = picked(d, bytes),
                         pf = picked(f, bytes);
        const pair_picks pe = zero_e ? pair_picks{wasm_f64x2_splat(0), wasm_f64x2_splat(0)} : picked(e, bytes);
        const pair_step first = step_pair<zero_e>(t, x0, y0, pa.low, pb.low, pc.low, pd.low, pe.low, pf.low);
        const pair_step second = step_pair<zero_e>(t, x1, y1, pa.high, pb.high, pc.high, pd.high, pe.high, pf.high);
        if (wasm_v128_any_true(wasm_v128_or(first.uncertain, second.uncertain))) [[unlikely]] break;

        const auto index = [](v128_t indices, int lane) {
            return static_cast<std::uint32_t>(lane ? wasm_i32x4_extract_lane(indices, 2) : wasm_i32x4_extract_lane(indices, 0));
        };
        if (wasm_i64x2_all_true(wasm_v128_and(first.inside, second.inside))) [[likely]] {
            mark_index(reached, index(first.indices, 0));
            mark_index(reached, index(first.indices, 1));
            mark_index(reached, index(second.indices, 0));
            mark_index(reached, index(second.indices, 1));
        } else {
            if (wasm_i64x2_extract_lane(first.inside, 0)) mark_index(reached, index(first.indices, 0));
            if (wasm_i64x2_extract_lane(first.inside, 1)) mark_index(reached, index(first.indices, 1));
            if (wasm_i64x2_extract_lane(second.inside, 0)) mark_index(reached, index(second.indices, 0));
            if (wasm_i64x2_extract_lane(second.inside, 1)) mark_index(reached, index(second.indices, 1));
        }
        state = next;
        x0 = first.x;
        y0 = first.y;
        x1 = second.x;
        y1 = second.y;
    }
    wasm_v128_store(states, state);
    points[0] = {static_cast<float>(wasm_f64x2_extract_lane(x0, 0)), static_cast<float>(wasm_f64x2_extract_lane(y0, 0))};
    points[1] = {static_cast<float>(wasm_f64x2_extract_lane(x0, 1)), static_cast<float>(wasm_f64x2_extract_lane(y0, 1))};
    points[2] = {static_cast<float>(wasm_f64x2_extract_lane(x1, 0)), static_cast<float>(wasm_f64x2_extract_lane(y1, 0))};
    points[3] = {static_cast<float>(wasm_f64x2_extract_lane(x1, 1)), static_cast<float>(wasm_f64x2_extract_lane(y1, 1))};
    return n;
}

}  // namespace

bool walk_side_by_side_wasm(const walk_table& table, walk_point (&points)[walk_lanes], std::uint32_t (&states)[walk_lanes],
                            std::uint64_t steps, std::uint8_t* reached) {
    // The picks take the coefficients as floats; a table that held anything else would walk
    // in the plain lanes.
    for (const auto* column : {&table.a, &table.b, &table.c, &table.d, &table.e, &table.f})
        if (!holds_floats(*column)) return false;
    const bool zero_e = adds_plus_zero_e(table);
    // The groups one after the other: the walks are independent, and each marks the same
    // points whenever it walks.
    for (std::uint32_t first = 0; first < walk_lanes; first += group_lanes) {
        walk_point* const group_points = points + first;
        std::uint32_t* const group_states = states + first;
        walk_with_fall_backs(steps, [&] { step_each_lane(table, group_points, group_states, group_lanes, reached); }, [&](std::uint64_t most) {
            return zero_e ? vector_steps<true>(table, group_points, group_states, most, reached)
                          : vector_steps<false>(table, group_points, group_states, most, reached);
        });
    }
    return true;
}

}  // namespace tree
