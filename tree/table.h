#pragma once
// The definition of the tree: four affine maps, the thresholds that pick them, and the
// scaling from the plane of the maps onto the logical plane.
#include <cstdint>

namespace tree {

// Map k sends (x, y) to (a[k] x + b[k] y + e[k], c[k] x + d[k] y + f[k]).
extern float a[4], b[4], c[4], d[4], e[4], f[4];
// Cumulative thresholds on a random number 0..32767; p[3] is written but never compared.
extern std::int16_t p[4];
extern std::int16_t xscale, yscale, xoffset, yoffset;

// Give the table and the scaling their values (the driver does this once, before drawing).
void set_transform_table();

// The map that the random number j picks, by the thresholds p[0], p[1], p[2] in that order.
int pick_map(int j);

}  // namespace tree
