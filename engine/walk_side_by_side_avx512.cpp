// The walks side by side in AVX-512: all eight walks in one vector of eight doubles. Each lane
// does what a lane of the AVX2 loop does (walk_side_by_side.cpp), operation for operation, so
// the argument for its exactness is that loop's; what changes is only how many vectors a step
// takes: one where AVX2 takes two, a coefficient picked by one permutation where AVX2 takes
// four shuffles, and the tests' results in mask registers.
#include "engine/walk_side_by_side.h"

#if FRACTAL_TREE_AVX512_LANES
// GCC 12's AVX-512 intrinsics start some results from a vector initialized from itself (their
// "undefined" vector), which the warnings on uninitialized values take for a read of one where
// the intrinsics are inlined: here, the whole of this file.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/services/random.h"

namespace engine {

namespace {

#define AVX512_LANES [[gnu::target("avx512f,avx512vl,avx2,fma")]]

// A column of the table, each map's coefficient at the slot its map's index picks: -map & 7,
// as the lanes hold minus the map (the sum of the threshold tests).
AVX512_LANES inline __m512d column_of(const double (&coefficients)[4]) {
    alignas(64) double slots[8] = {};
    for (int map = 0; map < 4; ++map) slots[-map & 7] = coefficients[map];
    return _mm512_load_pd(slots);
}

// m1 v1 + m2 v2 + add rounded to floats, eight at a time: the AVX2 loop's round_to_float.
struct rounded {
    __m256 result;
    __mmask8 uncertain;
};
template <bool nothing_added>
AVX512_LANES inline rounded round_to_float(__m512d s1, __m512d s2, __m512d added_reach) {
    const __m512d size = _mm512_abs_pd(s1), scale = _mm512_set1_pd(0x1p-50);
    if constexpr (nothing_added) {
        const __m256 low = _mm512_cvtpd_ps(_mm512_fnmadd_pd(size, scale, s1));
        const __m256 high = _mm512_cvtpd_ps(_mm512_fmadd_pd(size, scale, s1));
        return {high, _mm256_cmp_ps_mask(low, high, _CMP_NEQ_UQ)};
    } else {
        const __m512d margin = _mm512_fmadd_pd(size, scale, added_reach);
        const __m256 low = _mm512_cvtpd_ps(_mm512_sub_pd(s2, margin));
        const __m256 high = _mm512_cvtpd_ps(_mm512_add_pd(s2, margin));
        return {low, _mm256_cmp_ps_mask(low, high, _CMP_NEQ_UQ)};
    }
}
AVX512_LANES inline __m512d added_reach(const double (&column)[4]) {
    return _mm512_set1_pd(
        0x1p-50 * std::max({std::fabs(column[0]), std::fabs(column[1]), std::fabs(column[2]), std::fabs(column[3])}));
}
// The lanes where scale v + offset may not be exact in a double (the AVX2 loop's test).
AVX512_LANES inline __mmask8 logical_uncertain(__m256 v, __m256 limit) {
    return _mm256_cmp_ps_mask(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), v), limit, _CMP_LT_OQ);
}
// The lanes where low <= v < high.
AVX512_LANES inline __mmask8 within(__m512d v, double low, double high) {
    return _mm512_cmp_pd_mask(v, _mm512_set1_pd(low), _CMP_GE_OQ) &
           _mm512_cmp_pd_mask(v, _mm512_set1_pd(high), _CMP_LT_OQ);
}
AVX512_LANES inline void mark_eight(std::uint8_t* reached, __m256i indices) {
    alignas(32) std::uint32_t at[walk_lanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), indices);
    for (const std::uint32_t index : at) mark_index(reached, index);
}

// The last step of the window's lanes: each new point's window index, marked in the worker's
// table of the window (mark_index), as the AVX2 lanes' window_marks.
struct window_marks {
    __m512d xscale, xoffset, yscale, yoffset;
    std::uint8_t* reached;

    using source = std::uint8_t*;
    AVX512_LANES static window_marks from(const walk_table& table, std::uint8_t* reached) {
        return {_mm512_set1_pd(table.xscale), _mm512_set1_pd(table.xoffset), _mm512_set1_pd(table.yscale),
                _mm512_set1_pd(table.yoffset), reached};
    }

    AVX512_LANES bool mark(__m512d x, __m512d y) const {
        constexpr double origin = -window_bottom * window_width - window_left;  // the index of (0, 0)
        const __m512d px =
            _mm512_roundscale_pd(_mm512_fmadd_pd(xscale, x, xoffset), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m512d py =
            _mm512_roundscale_pd(_mm512_fmadd_pd(yscale, y, yoffset), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __mmask8 inside = within(px, window_left, window_right) & within(py, window_bottom, window_top);
        const __m256i indices = _mm512_cvttpd_epi32(
            _mm512_fmadd_pd(py, _mm512_set1_pd(window_width), _mm512_add_pd(px, _mm512_set1_pd(origin))));
        if (inside == 0xff) [[likely]] {
            mark_eight(reached, indices);
        } else {
            alignas(32) std::uint32_t at[walk_lanes];
            _mm256_store_si256(reinterpret_cast<__m256i*>(at), indices);
            for (std::uint32_t lane = 0; lane < walk_lanes; ++lane)
                if (inside >> lane & 1) mark_index(reached, at[lane]);
        }
        return false;
    }
    // The window's marks are all made in the loop: nothing is left for after it.
    void finish() const {}
    static bool add_after_the_loop(std::uint8_t*) { return false; }
};

// Lights the pixels `indices` of marks that are not counted: sixteen at a time, their bytes read
// in one gather (four bytes from each pixel's byte; a pixel in the last three bytes is read
// alone) and only the pixels not lit yet lit one by one. The gather reads bytes that other
// workers set bits in at the same time, without an atomic load: bits are only ever set, so a
// stale byte costs one add_shared more (which reads the byte atomically), never a lost mark.
AVX512_LANES inline void light_held(platform::view_marks& marks, const std::int32_t* indices, int count) {
    const std::uint8_t* const bits = marks.lit_bits();
    const auto last_read =
        static_cast<std::int32_t>((marks.pixels() + 7) / 8) - 4;  // the last byte a read of four may start at
    const __m512i seven = _mm512_set1_epi32(7), one = _mm512_set1_epi32(1), last = _mm512_set1_epi32(last_read);
    int n = 0;
    for (; n + 16 <= count; n += 16) {
        const __m512i at = _mm512_loadu_si512(indices + n);
        const __m512i byte = _mm512_srli_epi32(at, 3);
        const __mmask16 readable = _mm512_cmple_epi32_mask(byte, last);
        const __m512i words = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), readable, byte, bits, 1);
        // The lanes not read have 0 there, and go to add_shared, which reads their byte itself.
        for (unsigned unlit = _mm512_testn_epi32_mask(_mm512_srlv_epi32(words, _mm512_and_si512(at, seven)), one);
             unlit != 0; unlit &= unlit - 1)
            marks.add_shared(indices[n + __builtin_ctz(unlit)]);
    }
    for (; n < count; ++n) marks.add_shared(indices[n]);
}

// What a view's lanes leave for after their loop, which calls nothing (a call there sends the
// walks' vectors to memory at every step, and their next step waits for them): the indices of
// the points that fell plainly inside a pixel, added a few thousand at a time, and the points of
// the step the loop stopped after where some lay near a pixel's edge, for the exact rule.
struct view_pending {
    const view_plot& plot;
    static constexpr int held = 4096;
    alignas(64) std::int32_t indices[held];
    int count = 0;
    alignas(64) double near_x[walk_lanes], near_y[walk_lanes];
    unsigned near = 0;

    explicit view_pending(const view_plot& to) : plot(to) {}

    // Whether the loop stopped for these (a full buffer, a step near an edge): they are added.
    AVX512_LANES bool add_after_the_loop() {
        const bool stopped = near != 0 || count > held - static_cast<int>(walk_lanes);
        for (std::uint32_t lane = 0; lane < walk_lanes; ++lane)
            if (near >> lane & 1)
                plot.add(plot.mapping.pixel_of(static_cast<float>(near_x[lane]), static_cast<float>(near_y[lane])));
        near = 0;
        if (count > held - static_cast<int>(walk_lanes)) add_held();
        return stopped;
    }
    AVX512_LANES void add_held() {
        plot.held += static_cast<std::uint64_t>(count);
        if (std::uint8_t* const own = plot.own) {
            for (int n = 0; n < count; ++n)
                if (++own[indices[n]] == 0) [[unlikely]]
                    plot.batch->carry(indices[n]);
        } else if (!plot.marks.counted()) {
            light_held(plot.marks, indices, count);
        } else {
            for (int n = 0; n < count; ++n) plot.add_counted(indices[n]);
        }
        count = 0;
    }
};

// The last step of a view's lanes, eight points at a time: each new point's pixel of the view.
// It is the AVX2 lanes' last step (view_lanes_avx2.h), operation for operation, in one vector of
// eight: the same differences, products, floors, tests and index, so the same pixels; where the
// double arithmetic cannot tell on which side of a pixel's edge a point lies, the exact rule
// (view_mapping) decides, after the loop.
struct view_step_marks {
    __m512d x0, y1, across, down, width, height, margin, beyond_margin, trunk_column;
    view_pending* pending;
    std::int32_t *at, *last;  // where the next indices go; the last place eight still fit

    using source = view_pending*;
    AVX512_LANES static view_step_marks from(const walk_table&, view_pending* pending) {
        const platform::view& shown = pending->plot.marks.shown();
        const double margin = platform::view_mapping::near_an_edge;
        return {_mm512_set1_pd(shown.rect.x0),
                _mm512_set1_pd(shown.rect.y1),
                _mm512_set1_pd(shown.width / (shown.rect.x1 - shown.rect.x0)),
                _mm512_set1_pd(shown.height / (shown.rect.y1 - shown.rect.y0)),
                _mm512_set1_pd(shown.width),
                _mm512_set1_pd(shown.height),
                _mm512_set1_pd(margin),
                _mm512_set1_pd(1.0 - margin),
                _mm512_set1_pd(pending->plot.mapping.trunk_column()),
                pending,
                pending->indices + pending->count,
                pending->indices + view_pending::held - walk_lanes};
    }

    // The lanes near an edge of a pixel (t within the margin of a whole number).
    AVX512_LANES __mmask8 near_edge(__m512d t, __m512d whole) const {
        const __m512d part = _mm512_sub_pd(t, whole);
        return _mm512_cmp_pd_mask(part, margin, _CMP_LE_OQ) | _mm512_cmp_pd_mask(part, beyond_margin, _CMP_GE_OQ);
    }

    // True where the loop is to stop after this step, for what it leaves (view_pending).
    AVX512_LANES bool mark(__m512d x, __m512d y) {
        const __m512d t = _mm512_mul_pd(_mm512_sub_pd(x, x0), across);
        const __m512d u = _mm512_mul_pd(_mm512_sub_pd(y1, y), down);
        // The trunk's points (x = 0) take the column view_mapping found for it once.
        const __mmask8 on_trunk = _mm512_cmp_pd_mask(x, _mm512_setzero_pd(), _CMP_EQ_OQ);
        const __m512d floor_t = _mm512_roundscale_pd(t, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m512d column = _mm512_mask_blend_pd(on_trunk, floor_t, trunk_column);
        const __m512d row = _mm512_roundscale_pd(u, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m512d zero = _mm512_setzero_pd();
        const __mmask8 inside = _mm512_cmp_pd_mask(column, zero, _CMP_GE_OQ) &
                                _mm512_cmp_pd_mask(column, width, _CMP_LT_OQ) &
                                _mm512_cmp_pd_mask(row, zero, _CMP_GE_OQ) & _mm512_cmp_pd_mask(row, height, _CMP_LT_OQ);
        const __mmask8 near = (near_edge(t, floor_t) & ~on_trunk) | near_edge(u, row);
        const __mmask8 plain = inside & ~near;
        const __m256i indices = _mm512_cvttpd_epi32(_mm512_fmadd_pd(row, width, column));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_maskz_compress_epi32(plain, indices));
        at += __builtin_popcount(plain);
        if (near != 0) [[unlikely]] {
            _mm512_store_pd(pending->near_x, x);
            _mm512_store_pd(pending->near_y, y);
            pending->near = near;
            return true;
        }
        return at > last;
    }
    void finish() const { pending->count = static_cast<int>(at - pending->indices); }
    static bool add_after_the_loop(view_pending* pending) { return pending->add_after_the_loop(); }
};

// The test j >= p for j in the high half of the generator's state, as it stands there.
AVX512_LANES inline __m256i threshold(int p) { return _mm256_set1_epi32(((p - 1) << 16) | 0xffff); }

// Walks the points up to `steps` steps and stops before a step where any of its roundings needs
// the extended format, or after one whose marks ask it to; returns the steps walked. It calls
// nothing, so that the walks stay in registers.
template <bool zero_e, typename Marks>
AVX512_LANES std::uint64_t vector_steps(const walk_table& table, walk_point (&points)[walk_lanes],
                                        std::uint32_t (&states)[walk_lanes], std::uint64_t steps,
                                        typename Marks::source source) {
    Marks marks = Marks::from(table, source);
    const __m512d a = column_of(table.a), b = column_of(table.b), c = column_of(table.c), d = column_of(table.d),
                  e = column_of(table.e), f = column_of(table.f);
    const __m256i threshold0 = threshold(table.p0), threshold1 = threshold(table.p1), threshold2 = threshold(table.p2);
    const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(platform::rand_multiplier));
    const __m256i increment = _mm256_set1_epi32(static_cast<int>(platform::rand_increment));
    const __m256 x_limit = _mm256_set1_ps(logical_limit(table.xscale)),
                 y_limit = _mm256_set1_ps(logical_limit(table.yscale));
    const __m512d e_reach = added_reach(table.e), f_reach = added_reach(table.f);
    const bool x_offset = table.xoffset != 0, y_offset = table.yoffset != 0;

    __m256i state = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states));
    alignas(32) float xs[walk_lanes], ys[walk_lanes];
    for (std::uint32_t lane = 0; lane < walk_lanes; ++lane) {
        xs[lane] = points[lane].x;
        ys[lane] = points[lane].y;
    }
    __m512d x = _mm512_cvtps_pd(_mm256_load_ps(xs)), y = _mm512_cvtps_pd(_mm256_load_ps(ys));

    std::uint64_t n = 0;
    for (; n < steps; ++n) {
        const __m256i next = _mm256_add_epi32(_mm256_mullo_epi32(state, multiplier), increment);
        const __m256i j = _mm256_and_si256(next, _mm256_set1_epi32(32767 << 16));  // rand_value, not shifted down
        const __m256i minus_map =
            _mm256_add_epi32(_mm256_add_epi32(_mm256_cmpgt_epi32(j, threshold0), _mm256_cmpgt_epi32(j, threshold1)),
                             _mm256_cmpgt_epi32(j, threshold2));
        const __m512i map = _mm512_cvtepi32_epi64(minus_map);  // the permutations take the low three bits
        const __m512d pa = _mm512_permutexvar_pd(map, a), pb = _mm512_permutexvar_pd(map, b),
                      pc = _mm512_permutexvar_pd(map, c), pd = _mm512_permutexvar_pd(map, d),
                      pf = _mm512_permutexvar_pd(map, f);

        const __m512d x1 = _mm512_fmadd_pd(pa, x, _mm512_mul_pd(pb, y));
        const __m512d y1 = _mm512_fmadd_pd(pc, x, _mm512_mul_pd(pd, y));
        const rounded new_x =
            round_to_float<zero_e>(x1, zero_e ? x1 : _mm512_add_pd(x1, _mm512_permutexvar_pd(map, e)), e_reach);
        const rounded new_y = round_to_float<false>(y1, _mm512_add_pd(y1, pf), f_reach);
        __mmask8 uncertain = new_x.uncertain | new_y.uncertain;
        if (x_offset) uncertain |= logical_uncertain(new_x.result, x_limit);
        if (y_offset) uncertain |= logical_uncertain(new_y.result, y_limit);
        if (uncertain) [[unlikely]]
            break;

        const __m512d next_x = _mm512_cvtps_pd(new_x.result), next_y = _mm512_cvtps_pd(new_y.result);
        const bool stop = marks.mark(next_x, next_y);
        state = next;
        x = next_x;
        y = next_y;
        if (stop) [[unlikely]] {
            ++n;
            break;
        }
    }
    marks.finish();
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(states), state);
    _mm256_store_ps(xs, _mm512_cvtpd_ps(x));
    _mm256_store_ps(ys, _mm512_cvtpd_ps(y));
    for (std::uint32_t lane = 0; lane < walk_lanes; ++lane) points[lane] = {xs[lane], ys[lane]};
    return n;
}

// Not itself built for AVX-512: it runs on any processor, to ask.
bool has_avx512_lanes() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                            __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}

// The steps for `Marks`, with the plain code's `step_each` where a step falls back (the vector
// loop stopped before it), and what the marks leave where the loop stopped for them.
template <typename Marks, typename StepEach>
void walk_in_avx512(const walk_table& table, walk_point (&points)[walk_lanes], std::uint32_t (&states)[walk_lanes],
                    std::uint64_t steps, typename Marks::source source, StepEach step_each) {
    const bool zero_e = adds_plus_zero_e(table);
    for (std::uint64_t done = 0; done < steps;) {
        done += zero_e ? vector_steps<true, Marks>(table, points, states, steps - done, source)
                       : vector_steps<false, Marks>(table, points, states, steps - done, source);
        if (Marks::add_after_the_loop(source) || done == steps) continue;
        step_each();
        ++done;
    }
}

}  // namespace

bool walk_side_by_side_avx512(const walk_table& table, walk_point (&points)[walk_lanes],
                              std::uint32_t (&states)[walk_lanes], std::uint64_t steps, std::uint8_t* reached) {
    if (!has_avx512_lanes()) return false;
    walk_in_avx512<window_marks>(table, points, states, steps, reached,
                                 [&] { step_each_lane(table, points, states, walk_lanes, reached); });
    return true;
}

bool walk_side_by_side_view_avx512(const walk_table& table, walk_point (&points)[walk_lanes],
                                   std::uint32_t (&states)[walk_lanes], std::uint64_t steps, const view_plot& plot) {
    if (!has_avx512_lanes()) return false;
    view_pending pending(plot);
    walk_in_avx512<view_step_marks>(table, points, states, steps, &pending,
                                    [&] { step_each_lane_view(table, points, states, walk_lanes, plot); });
    pending.add_held();
    return true;
}

}  // namespace engine
#endif
