#pragma once
// The program's file-scope variables, under their own names: the transform table and the
// plane scaling, the current point, the loop counter, the last random number and map.
//
// The rule for them: the driver writes the table once before drawing; the plain loop reads
// and writes them as it goes; the parallel engine reads them once on entry (the point and the
// table, besides the generator's state) and writes them once on exit, leaving what the plain
// loop would have left. Nothing else touches them.
#include <cstdint>

namespace tree::file_scope {

// Map k sends (x, y) to (a[k] x + b[k] y + e[k], c[k] x + d[k] y + f[k]).
extern float a[4], b[4], c[4], d[4], e[4], f[4];
// Cumulative thresholds on a random number 0..32767; p[3] is written but never compared.
extern std::int16_t p[4];
extern std::int16_t xscale, yscale, xoffset, yoffset;

// The state of the iteration; it stays behind after image_draw returns.
extern float x, y, newx;
extern std::uint32_t i;
extern std::int16_t j, k;

}  // namespace tree::file_scope

namespace tree {

// What a run starts from, for tests and benchmarks that draw many runs in one process: every
// file-scope variable zero, then the table given its values; the generator unseeded; the
// graphics mode with an empty screen and `colour` as the drawing colour.
void start_afresh(std::int64_t colour = 15);

}  // namespace tree
