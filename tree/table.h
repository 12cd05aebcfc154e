#pragma once
// The definition of the tree: four affine maps, the thresholds that pick them, and the
// scaling from the plane of the maps onto the logical plane (the values of file_scope.h).

namespace tree {

// Gives the table and the scaling their values (the driver does this once, before drawing).
void set_transform_table();

// The map that the random number j picks, by the thresholds p[0], p[1], p[2] in that order.
int pick_map(int j);

}  // namespace tree
