#include "engine/walk_side_by_side.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "platform/services/random.h"

// AVX2 lanes on x86-64 where the processor has them; the portable lanes everywhere else.
#if FRACTAL_TREE_AVX2_LANES
#include <immintrin.h>

#include "engine/view_lanes_avx2.h"
#endif

namespace engine {

float logical_limit(std::int16_t scale) {
    const double exact = 2.0 / std::abs(scale);
    float limit = static_cast<float>(exact);
    if (limit < exact) limit = std::nextafter(limit, std::numeric_limits<float>::infinity());
    return limit;
}

bool adds_plus_zero_e(const walk_table& table) {
    return std::all_of(std::begin(table.e), std::end(table.e), [](double e) { return e == 0 && !std::signbit(e); });
}

void step_each_lane(const walk_table& table, walk_point* points, std::uint32_t* states, std::uint32_t count,
                    std::uint8_t* reached) {
    for (std::uint32_t lane = 0; lane < count; ++lane) {
        states[lane] = platform::next_rand_state(states[lane]);
        points[lane] = exact_step(table, points[lane], platform::rand_value(states[lane]));
        mark_reached(reached, window_index(table, points[lane]));
    }
}

#if FRACTAL_TREE_AVX2_LANES
namespace {

// m1 v1 + m2 v2 + add rounded to floats, four at a time, from its double evaluation s1 =
// m1 v1 + m2 v2, s2 = s1 + add: the test of exact_expression. Where both ends of the interval
// s2 -+ margin round to the same float, that float is the result; the lanes where they do not
// are `uncertain`. The margin is 2^-50 (|s1| + A), A the largest |add| of the four maps
// (`added_reach` is 2^-50 A): as |s2| <= (|s1| + A)(1 + 2^-53), never less than
// exact_expression's 2^-51 (|s1| + |s2|) but for a relative 2^-52, and one fused operation.
struct rounded {
    __m128 result, uncertain;
};
template <bool nothing_added>
[[gnu::target("avx2,fma")]] inline rounded round_to_float(__m256d s1, __m256d s2, __m256d added_reach) {
    const __m256d size = _mm256_andnot_pd(_mm256_set1_pd(-0.0), s1), scale = _mm256_set1_pd(0x1p-50);
    if constexpr (nothing_added) {
        // s2 is s1 itself (the sum with a zero e, left out), and the margin 2^-50 |s1|; each end
        // is one fused operation, the one rounding of s1 -+ margin. The result is the float of
        // the upper end: of s1 = -0 that is +0, what -0 + 0 gives; elsewhere the two ends, where
        // they round alike, have the sign of s1, as the margin is a sliver of |s1|.
        const __m128 low = _mm256_cvtpd_ps(_mm256_fnmadd_pd(size, scale, s1));
        const __m128 high = _mm256_cvtpd_ps(_mm256_fmadd_pd(size, scale, s1));
        return {high, _mm_cmpneq_ps(low, high)};
    } else {
        const __m256d margin = _mm256_fmadd_pd(size, scale, added_reach);
        const __m128 low = _mm256_cvtpd_ps(_mm256_sub_pd(s2, margin));
        const __m128 high = _mm256_cvtpd_ps(_mm256_add_pd(s2, margin));
        return {low, _mm_cmpneq_ps(low, high)};
    }
}
// 2^-50 times the largest |add| of a column of the table.
[[gnu::target("avx2")]] inline __m256d added_reach(const double (&column)[4]) {
    return _mm256_set1_pd(
        0x1p-50 * std::max({std::fabs(column[0]), std::fabs(column[1]), std::fabs(column[2]), std::fabs(column[3])}));
}

// The lanes where scale v + offset may not be exact in a double (the test of exact_logical):
// |v| below `limit`, the float at or just above 2 / |scale|, makes a product below 2 in size.
// A zero product (exact) goes to the plain code too, which sees it only at the origin. (A sum
// beyond the 16-bit range truncates to a point outside the window either way.)
[[gnu::target("avx2")]] inline __m128 logical_uncertain(__m128 v, __m128 limit) {
    return _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), v), limit);
}
// The four maps' coefficients as doubles, their low and their high 32 bits apart, each in both
// halves of a vector, so that one in-lane shuffle picks either half for all eight lanes, and
// two interleavings join them: doubles without a conversion (which takes two of the
// processor's operations a vector, where a shuffle takes one).
struct halves {
    __m256 low, high;
};
[[gnu::target("avx2")]] inline halves halves_of(const double (&coefficients)[4]) {
    alignas(32) std::uint32_t low[8], high[8];
    for (int map = 0; map < 4; ++map) {
        const auto bits = std::bit_cast<std::uint64_t>(coefficients[map]);
        // At -map & 3: the map picks its slot by the sum of the threshold tests, -map.
        const int slot = -map & 3;
        low[slot] = low[slot + 4] = static_cast<std::uint32_t>(bits);
        high[slot] = high[slot + 4] = static_cast<std::uint32_t>(bits >> 32);
    }
    return {_mm256_load_ps(reinterpret_cast<const float*>(low)), _mm256_load_ps(reinterpret_cast<const float*>(high))};
}
// Each lane's coefficient for its map: lanes 0, 1, 4, 5 in `first`, lanes 2, 3, 6, 7 in `second`,
// the order the interleavings give.
struct picks {
    __m256d first, second;
};
[[gnu::target("avx2")]] inline picks picked(const halves& h, __m256i map) {
    const __m256 low = _mm256_permutevar_ps(h.low, map), high = _mm256_permutevar_ps(h.high, map);
    return {_mm256_castps_pd(_mm256_unpacklo_ps(low, high)), _mm256_castps_pd(_mm256_unpackhi_ps(low, high))};
}
// Marks four window indices inside the window (mark_index).
[[gnu::target("avx2")]] inline void mark_four(std::uint8_t* reached, __m128i indices) {
    const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(indices));
    const auto high = static_cast<std::uint64_t>(_mm_extract_epi64(indices, 1));
    mark_index(reached, static_cast<std::uint32_t>(low));
    mark_index(reached, static_cast<std::uint32_t>(low >> 32));
    mark_index(reached, static_cast<std::uint32_t>(high));
    mark_index(reached, static_cast<std::uint32_t>(high >> 32));
}

// One vector of four walks: its step from the picked coefficients, the window test and the
// window indices of the new points.
struct group_step {
    __m256d x, y;
    __m128 uncertain;
};
[[gnu::target("avx2")]] inline __m256d truncated(__m256d v) {
    return _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}
// The lanes where low <= v < high.
[[gnu::target("avx2")]] inline __m256d within(__m256d v, double low, double high) {
    return _mm256_and_pd(_mm256_cmp_pd(v, _mm256_set1_pd(low), _CMP_GE_OQ),
                         _mm256_cmp_pd(v, _mm256_set1_pd(high), _CMP_LT_OQ));
}
struct group_table {
    __m128 x_limit, y_limit;
    __m256d e_reach, f_reach;
    bool x_offset, y_offset;
};
template <bool zero_e>
[[gnu::target("avx2,fma")]] inline group_step step_group(const group_table& t, __m256d x, __m256d y, __m256d a,
                                                         __m256d b, __m256d c, __m256d d, __m256d e, __m256d f) {
    const __m256d x1 = _mm256_fmadd_pd(a, x, _mm256_mul_pd(b, y));
    const __m256d y1 = _mm256_fmadd_pd(c, x, _mm256_mul_pd(d, y));
    const rounded new_x = round_to_float<zero_e>(x1, zero_e ? x1 : _mm256_add_pd(x1, e), t.e_reach);
    const rounded new_y = round_to_float<false>(y1, _mm256_add_pd(y1, f), t.f_reach);
    group_step step;
    step.x = _mm256_cvtps_pd(new_x.result);
    step.y = _mm256_cvtps_pd(new_y.result);
    step.uncertain = _mm_or_ps(new_x.uncertain, new_y.uncertain);
    if (t.x_offset) step.uncertain = _mm_or_ps(step.uncertain, logical_uncertain(new_x.result, t.x_limit));
    if (t.y_offset) step.uncertain = _mm_or_ps(step.uncertain, logical_uncertain(new_y.result, t.y_limit));
    return step;
}

// The last step of the window's lanes: each new point's window index, marked in the worker's
// table of the window (mark_index).
struct window_marks {
    __m256d xscale, xoffset, yscale, yoffset;
    std::uint8_t* reached;

    // Made inside the vector loop, which is built for AVX2 (its caller is not).
    using source = std::uint8_t*;
    [[gnu::target("avx2")]] static window_marks from(const walk_table& table, std::uint8_t* reached) {
        return {_mm256_set1_pd(table.xscale), _mm256_set1_pd(table.xoffset), _mm256_set1_pd(table.yscale),
                _mm256_set1_pd(table.yoffset), reached};
    }

    // The window indices of four points, and the lanes inside the window. The product of scale
    // and point is exact, so the fused sum rounds as the plain code's sum, and is truncated as
    // it is, but in place: whole numbers in doubles, for in_plotting_window and window_index,
    // exact there too, with one conversion for both (a sum beyond the 16-bit range is outside
    // the window either way).
    [[gnu::target("avx2,fma")]] void indices_of(__m256d x, __m256d y, __m256d& inside, __m128i& indices) const {
        const __m256d px = truncated(_mm256_fmadd_pd(xscale, x, xoffset));
        const __m256d py = truncated(_mm256_fmadd_pd(yscale, y, yoffset));
        inside = _mm256_and_pd(within(px, window_left, window_right), within(py, window_bottom, window_top));
        constexpr double origin = -window_bottom * window_width - window_left;  // the index of (0, 0)
        indices = _mm256_cvttpd_epi32(
            _mm256_fmadd_pd(py, _mm256_set1_pd(window_width), _mm256_add_pd(px, _mm256_set1_pd(origin))));
    }

    [[gnu::target("avx2,fma")]] void mark(const group_step& first, const group_step& second) const {
        __m256d first_inside, second_inside;
        __m128i first_indices, second_indices;
        indices_of(first.x, first.y, first_inside, first_indices);
        indices_of(second.x, second.y, second_inside, second_indices);
        if (_mm256_movemask_pd(_mm256_and_pd(first_inside, second_inside)) == 0xf) [[likely]] {
            mark_four(reached, first_indices);
            mark_four(reached, second_indices);
        } else {
            alignas(16) std::uint32_t indices[walk_lanes];
            _mm_store_si128(reinterpret_cast<__m128i*>(indices), first_indices);
            _mm_store_si128(reinterpret_cast<__m128i*>(indices + 4), second_indices);
            const int inside = _mm256_movemask_pd(first_inside) | _mm256_movemask_pd(second_inside) << 4;
            for (std::uint32_t lane = 0; lane < walk_lanes; ++lane)
                if (inside >> lane & 1) mark_index(reached, indices[lane]);
        }
    }
    // Everything is marked in the loop.
    void finish() const {}
};

// The last step of a view's lanes (view_lanes_avx2.h), for both vectors of a step.
struct view_step_marks {
    view_lanes_avx2 lanes;

    using source = const view_plot*;
    [[gnu::target("avx2")]] static view_step_marks from(const walk_table&, const view_plot* plot) {
        return {view_lanes_avx2::from(plot)};
    }

    [[gnu::target("avx2,fma")]] void mark(const group_step& first, const group_step& second) {
        lanes.mark_lanes(first.x, first.y);
        lanes.mark_lanes(second.x, second.y);
    }
    void finish() { lanes.finish(); }
};

static_assert(walk_lanes == 8, "two vectors of four lanes");

// The test j >= p for j in the high half of the generator's state, as it stands there.
[[gnu::target("avx2")]] inline __m256i threshold(int p) { return _mm256_set1_epi32(((p - 1) << 16) | 0xffff); }

// Walks the points up to `steps` steps, and stops before a step where any of its roundings
// needs the extended format; returns the steps walked. It calls nothing, so that the walks
// stay in registers (a call in the loop made the compiler keep them in memory). The generator
// and the choice of the maps run on all eight lanes at once; the arithmetic in two vectors of
// four doubles (lanes 0, 1, 4, 5 and lanes 2, 3, 6, 7, as the coefficients are picked), whose
// steps are independent: while one waits for a result, the other's instructions run.
//
// Every product of floats here is exact in a double, so a fused multiply-add rounds once where
// the plain code's product and sum round once: the results are the same bit for bit.
//
// `zero_e`: the loop for tables whose e is +0 for every map (the tree's), which neither picks
// e nor adds it (round_to_float).
template <bool zero_e, typename Marks>
[[gnu::target("avx2,fma")]] std::uint64_t vector_steps(const walk_table& table, walk_point (&points)[walk_lanes],
                                                       std::uint32_t (&states)[walk_lanes], std::uint64_t steps,
                                                       typename Marks::source source) {
    Marks marks = Marks::from(table, source);
    const halves a = halves_of(table.a), b = halves_of(table.b), c = halves_of(table.c), d = halves_of(table.d),
                 e = halves_of(table.e), f = halves_of(table.f);
    const __m256i threshold0 = threshold(table.p0), threshold1 = threshold(table.p1), threshold2 = threshold(table.p2);
    const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(platform::rand_multiplier));
    const __m256i increment = _mm256_set1_epi32(static_cast<int>(platform::rand_increment));
    group_table t;
    t.x_limit = _mm_set1_ps(logical_limit(table.xscale));
    t.y_limit = _mm_set1_ps(logical_limit(table.yscale));
    t.e_reach = added_reach(table.e);
    t.f_reach = added_reach(table.f);
    t.x_offset = table.xoffset != 0;
    t.y_offset = table.yoffset != 0;

    __m256i state = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states));
    __m256d x0 = _mm256_setr_pd(points[0].x, points[1].x, points[4].x, points[5].x);
    __m256d y0 = _mm256_setr_pd(points[0].y, points[1].y, points[4].y, points[5].y);
    __m256d x1 = _mm256_setr_pd(points[2].x, points[3].x, points[6].x, points[7].x);
    __m256d y1 = _mm256_setr_pd(points[2].y, points[3].y, points[6].y, points[7].y);

    std::uint64_t n = 0;
    for (; n < steps; ++n) {
        const __m256i next = _mm256_add_epi32(_mm256_mullo_epi32(state, multiplier), increment);
        const __m256i j = _mm256_and_si256(next, _mm256_set1_epi32(32767 << 16));  // rand_value, not shifted down
        // The map: how many thresholds j has reached, negated (each comparison gives -1 where
        // it has), which the coefficients' slots follow.
        const __m256i map =
            _mm256_add_epi32(_mm256_add_epi32(_mm256_cmpgt_epi32(j, threshold0), _mm256_cmpgt_epi32(j, threshold1)),
                             _mm256_cmpgt_epi32(j, threshold2));
        const picks pa = picked(a, map), pb = picked(b, map), pc = picked(c, map), pd = picked(d, map),
                    pf = picked(f, map);
        const picks pe = zero_e ? picks{_mm256_setzero_pd(), _mm256_setzero_pd()} : picked(e, map);
        const group_step first =
            step_group<zero_e>(t, x0, y0, pa.first, pb.first, pc.first, pd.first, pe.first, pf.first);
        const group_step second =
            step_group<zero_e>(t, x1, y1, pa.second, pb.second, pc.second, pd.second, pe.second, pf.second);
        if (_mm_movemask_ps(_mm_or_ps(first.uncertain, second.uncertain)) != 0) [[unlikely]]
            break;
        marks.mark(first, second);
        state = next;
        x0 = first.x;
        y0 = first.y;
        x1 = second.x;
        y1 = second.y;
    }
    marks.finish();
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(states), state);
    for (int lane = 0; lane < 4; ++lane) {
        const int place = lane < 2 ? lane : lane + 2;  // lanes 0, 1, 4, 5 in the first vector
        points[place] = {static_cast<float>(x0[lane]), static_cast<float>(y0[lane])};
        points[place + 2] = {static_cast<float>(x1[lane]), static_cast<float>(y1[lane])};
    }
    return n;
}

}  // namespace

// Not itself built for AVX2: it runs on any processor, to ask.
bool walk_side_by_side_avx2(const walk_table& table, walk_point (&points)[walk_lanes],
                            std::uint32_t (&states)[walk_lanes], std::uint64_t steps, std::uint8_t* reached) {
    static const bool has_avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (!has_avx2) return false;
    const bool zero_e = adds_plus_zero_e(table);
    walk_with_fall_backs(
        steps, [&] { step_each_lane(table, points, states, walk_lanes, reached); },
        [&](std::uint64_t most) {
            return zero_e ? vector_steps<true, window_marks>(table, points, states, most, reached)
                          : vector_steps<false, window_marks>(table, points, states, most, reached);
        });
    return true;
}

bool walk_side_by_side_view_avx2(const walk_table& table, walk_point (&points)[walk_lanes],
                                 std::uint32_t (&states)[walk_lanes], std::uint64_t steps, const view_plot& plot) {
    static const bool has_avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (!has_avx2) return false;
    const bool zero_e = adds_plus_zero_e(table);
    walk_with_fall_backs(
        steps, [&] { step_each_lane_view(table, points, states, walk_lanes, plot); },
        [&](std::uint64_t most) {
            return zero_e ? vector_steps<true, view_step_marks>(table, points, states, most, &plot)
                          : vector_steps<false, view_step_marks>(table, points, states, most, &plot);
        });
    return true;
}
#endif

void walk_side_by_side_plain(const walk_table& table, walk_point (&points)[walk_lanes],
                             std::uint32_t (&states)[walk_lanes], std::uint64_t steps, std::uint8_t* reached) {
    walk_point p[walk_lanes];
    std::uint32_t s[walk_lanes];
    for (std::uint32_t lane = 0; lane < walk_lanes; ++lane) {
        p[lane] = points[lane];
        s[lane] = states[lane];
    }
    for (std::uint64_t n = 0; n < steps; ++n) {
#pragma GCC unroll 8
        for (std::uint32_t lane = 0; lane < walk_lanes; ++lane) {
            s[lane] = platform::next_rand_state(s[lane]);
            p[lane] = exact_step(table, p[lane], platform::rand_value(s[lane]));
            mark_reached(reached, window_index(table, p[lane]));
        }
    }
    for (std::uint32_t lane = 0; lane < walk_lanes; ++lane) {
        points[lane] = p[lane];
        states[lane] = s[lane];
    }
}

void step_each_lane_view(const walk_table& table, walk_point* points, std::uint32_t* states, std::uint32_t count,
                         const view_plot& plot) {
    for (std::uint32_t lane = 0; lane < count; ++lane) {
        states[lane] = platform::next_rand_state(states[lane]);
        points[lane] = exact_step(table, points[lane], platform::rand_value(states[lane]));
        plot.add(plot.mapping.pixel_of(points[lane].x, points[lane].y));
    }
}

void walk_side_by_side_view(const walk_table& table, walk_point (&points)[walk_lanes],
                            std::uint32_t (&states)[walk_lanes], std::uint64_t steps, const view_plot& plot) {
#if FRACTAL_TREE_AVX512_LANES
    if (walk_side_by_side_view_avx512(table, points, states, steps, plot)) return;
#endif
#if FRACTAL_TREE_AVX2_LANES
    if (walk_side_by_side_view_avx2(table, points, states, steps, plot)) return;
#elif FRACTAL_TREE_WASM_LANES
    if (walk_side_by_side_view_wasm(table, points, states, steps, plot)) return;
#endif
    for (std::uint64_t n = 0; n < steps; ++n) step_each_lane_view(table, points, states, walk_lanes, plot);
}

void walk_side_by_side(const walk_table& table, walk_point (&points)[walk_lanes], std::uint32_t (&states)[walk_lanes],
                       std::uint64_t steps, std::uint8_t* reached) {
#if FRACTAL_TREE_AVX512_LANES
    if (walk_side_by_side_avx512(table, points, states, steps, reached)) return;
#endif
#if FRACTAL_TREE_AVX2_LANES
    if (walk_side_by_side_avx2(table, points, states, steps, reached)) return;
#elif FRACTAL_TREE_WASM_LANES
    if (walk_side_by_side_wasm(table, points, states, steps, reached)) return;
#endif
    walk_side_by_side_plain(table, points, states, steps, reached);
}

}  // namespace engine
