#pragma once
// A second, deliberately plain evaluation of the tree, written from the rules alone: the
// expected picture of the golden tests. Where long double is the extended format (the x87),
// it shares no code with the program. Elsewhere long double rounds otherwise (IEEE quad on
// aarch64), so the expressions go through the software model of the extended format, which
// extended_model_test checks bit for bit against the x87.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#if LDBL_MANT_DIG != 64
#include "engine/extended_model.h"
#endif

namespace reference {

constexpr int width = 640, height = 350;

// Calls visit(x, y, lx, ly) with each of the first `count` points of the run, in the plane and
// in the logical plane.
template <typename Visit>
void for_each_point(std::uint32_t count, Visit visit) {
    static const float A[4] = {0.0f, 0.1f, 0.42f, 0.42f}, B[4] = {0.0f, 0.0f, -0.42f, 0.42f};
    static const float C[4] = {0.0f, 0.0f, 0.42f, -0.42f}, D[4] = {0.5f, 0.1f, 0.42f, 0.42f};
    static const float E[4] = {0.0f, 0.0f, 0.0f, 0.0f}, F[4] = {0.0f, 0.2f, 0.2f, 0.2f};
    std::uint32_t seed = 1;
    float px = 0, py = 0;
    for (std::uint64_t n = 0; n < count; ++n) {
        seed = seed * 214013u + 2531011u;
        const int r = static_cast<int>(seed >> 16) & 0x7fff;
        const int m = r < 1638 ? 0 : r < 6553 ? 1 : r < 19660 ? 2 : 3;
#if LDBL_MANT_DIG == 64
        const long double nx = static_cast<long double>(A[m]) * px + static_cast<long double>(B[m]) * py + E[m];
        const long double ny = static_cast<long double>(C[m]) * px + static_cast<long double>(D[m]) * py + F[m];
        px = static_cast<float>(nx);
        py = static_cast<float>(ny);
        const long lx = static_cast<long>(750.0L * px);
        const long ly = static_cast<long>(750.0L * py - 160.0L);
#else
        const float nx = engine::model::expression(A[m], px, B[m], py, E[m]);
        py = engine::model::expression(C[m], px, D[m], py, F[m]);
        px = nx;
        const long lx = engine::model::logical(750, px, 0);
        const long ly = engine::model::logical(750, py, -160);
#endif
        visit(px, py, lx, ly);
    }
}

inline std::vector<std::uint8_t> tree_picture(std::uint32_t count, int colour) {
    std::vector<std::uint8_t> picture(width * height, 0);
    for_each_point(count, [&](float, float, long lx, long ly) {
        if (lx < -320 || lx >= 320 || ly < -240 || ly >= 240) return;
        const long column = lx + 319;
        const long row = 175 - static_cast<long>(std::floor(93.0 * ly / 128.0));
        if (column >= 0 && column < width && row >= 0 && row < height)
            picture[row * width + column] = static_cast<std::uint8_t>(colour);
    });
    return picture;
}

// A double as a whole number of 2^-110: exact for the tests' rectangles and the tree's points,
// which have no bits below that.
inline __int128 fixed(double v) {
    const double scaled = std::ldexp(v, 110);
    if (scaled != std::trunc(scaled)) std::abort();
    return static_cast<__int128>(scaled);
}

// floor(a / b) for b > 0.
inline __int128 floor_divide(__int128 a, __int128 b) { return a / b - (a % b != 0 && a < 0); }

// How many of the first `count` points fall in each pixel (row * across + column) of the view
// x0,y0,x1,y1 at across x down pixels, by the rule as written, in whole numbers: column c where
// c (x1 - x0) <= across (x - x0) < (c + 1) (x1 - x0), and row r where
// r (y1 - y0) <= down (y1 - y) < (r + 1) (y1 - y0).
inline std::map<std::int64_t, std::uint64_t> view_counts(std::uint32_t count, double x0, double y0, double x1,
                                                         double y1, int across, int down) {
    std::map<std::int64_t, std::uint64_t> counts;
    for_each_point(count, [&](float x, float y, long, long) {
        const __int128 column = floor_divide(across * (fixed(x) - fixed(x0)), fixed(x1) - fixed(x0));
        const __int128 row = floor_divide(down * (fixed(y1) - fixed(y)), fixed(y1) - fixed(y0));
        if (column >= 0 && column < across && row >= 0 && row < down)
            ++counts[static_cast<std::int64_t>(row) * across + static_cast<std::int64_t>(column)];
    });
    return counts;
}

// The pixels those points fall in.
inline std::set<std::int64_t> view_pixels(std::uint32_t count, double x0, double y0, double x1, double y1, int across,
                                          int down) {
    std::set<std::int64_t> lit;
    for (const auto& [pixel, points] : view_counts(count, x0, y0, x1, y1, across, down)) lit.insert(pixel);
    return lit;
}

}  // namespace reference
