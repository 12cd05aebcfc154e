#pragma once
// The definition of the tree: four affine maps, the thresholds that pick them, and the
// scaling from the plane of the maps onto the logical plane (the values of file_scope.h).
#include "engine/step_double.h"

namespace tree {

// Gives the table and the scaling their values (the driver does this once, before drawing),
// and hands a view the plane the whole screen shows.
void set_transform_table();

// The map that the random number j picks, by the thresholds p[0], p[1], p[2] in that order.
int pick_map(int j);

// The table and the scaling as the engine's walks take them (a copy of their own, in doubles).
engine::walk_table current_table();

}  // namespace tree
