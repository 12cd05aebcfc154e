#include "tree/walk_side_by_side.h"

#include "platform/random.h"

// AVX2 lanes on x86-64 where the processor has them; the portable lanes everywhere else.
#if defined(__x86_64__) && !FRACTAL_TREE_PORTABLE
#define FRACTAL_TREE_AVX2_LANES 1
#include <immintrin.h>
#else
#define FRACTAL_TREE_AVX2_LANES 0
#endif

namespace tree {

#if FRACTAL_TREE_AVX2_LANES
namespace {

// One step of every walk in plain code; the vector loop falls back on it for a step where
// any of its roundings needs the extended format.
void step_all(const walk_table& table, walk_point (&points)[walk_lanes], std::uint32_t (&states)[walk_lanes],
               std::uint8_t* hits) {
    for (std::uint32_t lane = 0; lane < walk_lanes; ++lane) {
        states[lane] = platform::next_rand_state(states[lane]);
        points[lane] = exact_step(table, points[lane], platform::rand_value(states[lane]));
        const int index = window_index(table, points[lane]);
        if (index >= 0) set_hit(hits, index);
    }
}

// The lanes where the double result of m1 v1 + m2 v2 + add may round otherwise than the
// extended format's: the test of exact_expression, four at a time.
[[gnu::target("avx2")]] inline __m128 uncertain(__m256d s1, __m256d s2) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d margin =
        _mm256_mul_pd(_mm256_add_pd(_mm256_andnot_pd(sign, s1), _mm256_andnot_pd(sign, s2)), _mm256_set1_pd(0x1p-51));
    return _mm_cmpneq_ps(_mm256_cvtpd_ps(_mm256_sub_pd(s2, margin)), _mm256_cvtpd_ps(_mm256_add_pd(s2, margin)));
}

// The lanes where scale v + offset may not be exact in a double: the test of exact_logical,
// leaving a zero product (exact) to the plain code too, which sees it only at the origin.
// (A sum beyond the 16-bit range truncates to a point outside the window either way.)
[[gnu::target("avx2")]] inline __m256d logical_uncertain(__m256d product) {
    return _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), product), _mm256_set1_pd(2.0), _CMP_LT_OQ);
}

// The coefficient of each lane's map, from the four maps' coefficients (floats, so that one
// in-lane shuffle picks them), widened exactly to doubles.
[[gnu::target("avx2")]] inline __m256d pick(__m128 coefficients, __m128i map) {
    return _mm256_cvtps_pd(_mm_permutevar_ps(coefficients, map));
}

[[gnu::target("avx2")]] inline __m128 four_maps(const double (&coefficients)[4]) {
    return _mm_setr_ps(static_cast<float>(coefficients[0]), static_cast<float>(coefficients[1]),
                       static_cast<float>(coefficients[2]), static_cast<float>(coefficients[3]));
}

constexpr int groups = walk_lanes / 4;  // vectors of four lanes

// Walks the points up to `steps` steps, and stops before a step where any of its roundings
// needs the extended format; returns the steps walked. It calls nothing, so that the walks
// stay in registers (a call in the loop made the compiler keep them in memory). The groups'
// steps are independent: while one waits for a result, the other's instructions run.
[[gnu::target("avx2")]] std::uint64_t vector_steps(const walk_table& table, walk_point (&points)[walk_lanes],
                                                   std::uint32_t (&states)[walk_lanes], std::uint64_t steps,
                                                   std::uint8_t* hits) {
    const __m128 a = four_maps(table.a), b = four_maps(table.b), c = four_maps(table.c), d = four_maps(table.d),
                 e = four_maps(table.e), f = four_maps(table.f);
    const __m128i threshold0 = _mm_set1_epi32(table.p0 - 1), threshold1 = _mm_set1_epi32(table.p1 - 1),
                  threshold2 = _mm_set1_epi32(table.p2 - 1);
    const __m128i multiplier = _mm_set1_epi32(static_cast<int>(platform::rand_multiplier));
    const __m128i increment = _mm_set1_epi32(static_cast<int>(platform::rand_increment));
    const __m256d xscale = _mm256_set1_pd(table.xscale), xoffset = _mm256_set1_pd(table.xoffset);
    const __m256d yscale = _mm256_set1_pd(table.yscale), yoffset = _mm256_set1_pd(table.yoffset);
    const bool x_offset = table.xoffset != 0, y_offset = table.yoffset != 0;

    __m128i state[groups];
    __m256d x[groups], y[groups];
    for (int g = 0; g < groups; ++g) {
        state[g] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(states + 4 * g));
        x[g] = _mm256_setr_pd(points[4 * g].x, points[4 * g + 1].x, points[4 * g + 2].x, points[4 * g + 3].x);
        y[g] = _mm256_setr_pd(points[4 * g].y, points[4 * g + 1].y, points[4 * g + 2].y, points[4 * g + 3].y);
    }

    std::uint64_t n = 0;
    for (; n < steps; ++n) {
        __m128i next[groups], where[groups];
        __m256d new_x[groups], new_y[groups];
        int bad = 0, lanes_inside = 0;
#pragma GCC unroll 2
        for (int g = 0; g < groups; ++g) {
            next[g] = _mm_add_epi32(_mm_mullo_epi32(state[g], multiplier), increment);
            const __m128i j = _mm_and_si128(_mm_srli_epi32(next[g], 16), _mm_set1_epi32(32767));
            // The map: how many thresholds j has reached (each comparison gives -1 where it has).
            const __m128i map = _mm_sub_epi32(
                _mm_setzero_si128(),
                _mm_add_epi32(_mm_add_epi32(_mm_cmpgt_epi32(j, threshold0), _mm_cmpgt_epi32(j, threshold1)), _mm_cmpgt_epi32(j, threshold2)));
            const __m256d x1 = _mm256_add_pd(_mm256_mul_pd(pick(a, map), x[g]), _mm256_mul_pd(pick(b, map), y[g]));
            const __m256d x2 = _mm256_add_pd(x1, pick(e, map));
            const __m256d y1 = _mm256_add_pd(_mm256_mul_pd(pick(c, map), x[g]), _mm256_mul_pd(pick(d, map), y[g]));
            const __m256d y2 = _mm256_add_pd(y1, pick(f, map));
            new_x[g] = _mm256_cvtps_pd(_mm256_cvtpd_ps(x2));
            new_y[g] = _mm256_cvtps_pd(_mm256_cvtpd_ps(y2));

            const __m256d x_product = _mm256_mul_pd(xscale, new_x[g]), x_sum = _mm256_add_pd(x_product, xoffset);
            const __m256d y_product = _mm256_mul_pd(yscale, new_y[g]), y_sum = _mm256_add_pd(y_product, yoffset);
            bad |= _mm_movemask_ps(_mm_or_ps(uncertain(x1, x2), uncertain(y1, y2)));
            if (x_offset) bad |= _mm256_movemask_pd(logical_uncertain(x_product));
            if (y_offset) bad |= _mm256_movemask_pd(logical_uncertain(y_product));

            const __m128i px = _mm256_cvttpd_epi32(x_sum), py = _mm256_cvttpd_epi32(y_sum);
            // in_plotting_window and window_index, four at a time.
            const __m128i inside = _mm_and_si128(
                _mm_and_si128(_mm_cmpgt_epi32(px, _mm_set1_epi32(window_left - 1)), _mm_cmpgt_epi32(_mm_set1_epi32(window_right), px)),
                _mm_and_si128(_mm_cmpgt_epi32(py, _mm_set1_epi32(window_bottom - 1)), _mm_cmpgt_epi32(_mm_set1_epi32(window_top), py)));
            const __m128i row = _mm_sub_epi32(py, _mm_set1_epi32(window_bottom));
            static_assert(window_width == (1 << 9) + (1 << 7), "the row offset below is row * 640 in two shifts");
            where[g] = _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(row, 9), _mm_slli_epi32(row, 7)),
                                     _mm_sub_epi32(px, _mm_set1_epi32(window_left)));
            lanes_inside |= _mm_movemask_ps(_mm_castsi128_ps(inside)) << (4 * g);
        }
        if (bad != 0) [[unlikely]] break;

        if (lanes_inside == (1 << walk_lanes) - 1) [[likely]] {
#pragma GCC unroll 2
            for (int g = 0; g < groups; ++g) {
                set_hit(hits, _mm_extract_epi32(where[g], 0));
                set_hit(hits, _mm_extract_epi32(where[g], 1));
                set_hit(hits, _mm_extract_epi32(where[g], 2));
                set_hit(hits, _mm_extract_epi32(where[g], 3));
            }
        } else {
            alignas(16) int at[walk_lanes];
            for (int g = 0; g < groups; ++g) _mm_store_si128(reinterpret_cast<__m128i*>(at + 4 * g), where[g]);
            for (std::uint32_t lane = 0; lane < walk_lanes; ++lane)
                if (lanes_inside & (1 << lane)) set_hit(hits, at[lane]);
        }
        for (int g = 0; g < groups; ++g) {
            x[g] = new_x[g];
            y[g] = new_y[g];
            state[g] = next[g];
        }
    }
    for (int g = 0; g < groups; ++g) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(states + 4 * g), state[g]);
        for (int lane = 0; lane < 4; ++lane)
            points[4 * g + lane] = {static_cast<float>(x[g][lane]), static_cast<float>(y[g][lane])};
    }
    return n;
}

[[gnu::target("avx2")]] void walk_avx2(const walk_table& table, walk_point (&points)[walk_lanes],
                                       std::uint32_t (&states)[walk_lanes], std::uint64_t steps, std::uint8_t* hits) {
    for (std::uint64_t done = 0; done < steps;) {
        done += vector_steps(table, points, states, steps - done, hits);
        if (done == steps) break;
        // Once in millions of steps: this step, lane by lane, in the exact plain code.
        step_all(table, points, states, hits);
        ++done;
    }
}

}  // namespace
#endif

void walk_side_by_side_plain(const walk_table& table, walk_point (&points)[walk_lanes], std::uint32_t (&states)[walk_lanes],
                     std::uint64_t steps, std::uint8_t* hits) {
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
            const int index = window_index(table, p[lane]);
            if (index >= 0) set_hit(hits, index);
        }
    }
    for (std::uint32_t lane = 0; lane < walk_lanes; ++lane) {
        points[lane] = p[lane];
        states[lane] = s[lane];
    }
}

void walk_side_by_side(const walk_table& table, walk_point (&points)[walk_lanes], std::uint32_t (&states)[walk_lanes],
                       std::uint64_t steps, std::uint8_t* hits) {
#if FRACTAL_TREE_AVX2_LANES
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    if (has_avx2) return walk_avx2(table, points, states, steps, hits);
#endif
    walk_side_by_side_plain(table, points, states, steps, hits);
}

}  // namespace tree
