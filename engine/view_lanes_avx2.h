#pragma once
// The view's last step in AVX2, for the AVX2 lanes (walk_side_by_side.cpp). The AVX-512 lanes
// (walk_side_by_side_avx512.cpp) do the same operations in one vector of eight.
#include <immintrin.h>

#include <cstdint>

#include "engine/walk_side_by_side.h"

namespace engine {

// The last step of a view's lanes, four points at a time: each new point's pixel of the view,
// added to its marks, which the workers share. Where the double arithmetic cannot tell on which
// side of a pixel's edge a point lies, the exact rule (view_mapping) decides, lane by lane.
// The points plainly in a pixel are counted here, a step's at once, and go to the walking
// thread's count (view_plot::held) after the loop.
struct view_lanes_avx2 {
    __m256d x0, y1, across, down, width, height, margin, trunk_column;
    const view_plot* plot;
    std::uint64_t held = 0;

    [[gnu::target("avx2")]] static view_lanes_avx2 from(const view_plot* plot) {
        const platform::view& shown = plot->marks.shown();
        return {_mm256_set1_pd(shown.rect.x0),
                _mm256_set1_pd(shown.rect.y1),
                _mm256_set1_pd(shown.width / (shown.rect.x1 - shown.rect.x0)),
                _mm256_set1_pd(shown.height / (shown.rect.y1 - shown.rect.y0)),
                _mm256_set1_pd(shown.width),
                _mm256_set1_pd(shown.height),
                _mm256_set1_pd(platform::view_mapping::near_an_edge),
                _mm256_set1_pd(plot->mapping.trunk_column()),
                plot};
    }

    // The lanes near an edge of a pixel (t within the margin of a whole number).
    [[gnu::target("avx2")]] __m256d near_edge(__m256d t, __m256d whole) const {
        const __m256d part = _mm256_sub_pd(t, whole);
        return _mm256_or_pd(_mm256_cmp_pd(part, margin, _CMP_LE_OQ),
                            _mm256_cmp_pd(part, _mm256_sub_pd(_mm256_set1_pd(1.0), margin), _CMP_GE_OQ));
    }

    [[gnu::target("avx2,fma")]] void mark_lanes(__m256d x, __m256d y) {
        const __m256d t = _mm256_mul_pd(_mm256_sub_pd(x, x0), across);
        const __m256d u = _mm256_mul_pd(_mm256_sub_pd(y1, y), down);
        // The trunk's points (x = 0) take the column view_mapping found for it once.
        const __m256d on_trunk = _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_EQ_OQ);
        const __m256d floor_t = _mm256_floor_pd(t);
        const __m256d column = _mm256_blendv_pd(floor_t, trunk_column, on_trunk);
        const __m256d row = _mm256_floor_pd(u);
        const __m256d zero = _mm256_setzero_pd();
        const __m256d inside = _mm256_and_pd(
            _mm256_and_pd(_mm256_cmp_pd(column, zero, _CMP_GE_OQ), _mm256_cmp_pd(column, width, _CMP_LT_OQ)),
            _mm256_and_pd(_mm256_cmp_pd(row, zero, _CMP_GE_OQ), _mm256_cmp_pd(row, height, _CMP_LT_OQ)));
        const __m256d near = _mm256_or_pd(_mm256_andnot_pd(on_trunk, near_edge(t, floor_t)), near_edge(u, row));
        const int plain = _mm256_movemask_pd(_mm256_andnot_pd(near, inside)), exact = _mm256_movemask_pd(near);
        if ((plain | exact) == 0) [[likely]]
            return;
        held += static_cast<unsigned>(__builtin_popcount(plain));
        alignas(16) std::int32_t indices[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(indices), _mm256_cvttpd_epi32(_mm256_fmadd_pd(row, width, column)));
        // A plain view's marks, or the worker's own counts, without the other ways in between.
        if (std::uint8_t* const own = plot->own) {
            for (int lane = 0; lane < 4; ++lane)
                if ((plain >> lane & 1) && ++own[indices[lane]] == 0) [[unlikely]]
                    plot->batch->carry(indices[lane]);
        } else if (!plot->batch) {
            for (int lane = 0; lane < 4; ++lane)
                if (plain >> lane & 1) plot->marks.add_shared(indices[lane]);
        } else {
            for (int lane = 0; lane < 4; ++lane)
                if (plain >> lane & 1) plot->add_counted(indices[lane]);
        }
        if (exact == 0) [[likely]]
            return;
        alignas(32) double xs[4], ys[4];
        _mm256_store_pd(xs, x);
        _mm256_store_pd(ys, y);
        for (int lane = 0; lane < 4; ++lane)
            if (exact >> lane & 1)
                plot->add(plot->mapping.pixel_of(static_cast<float>(xs[lane]), static_cast<float>(ys[lane])));
    }
    // The points counted here go to the walking thread's count.
    void finish() {
        plot->held += held;
        held = 0;
    }
};

}  // namespace engine
