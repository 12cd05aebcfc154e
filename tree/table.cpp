/*
 * Holds the four maps as constants, copies them with the scaling into the file-scope variables,
 * and reads them back from there. Both current_table and pick_map see only those variables, so
 * set_transform_table has to run before either gives the tree's values.
 */
#include "tree/table.h"

#include <cstdint>

#include "engine/plotting_window.h"
#include "platform/view/view.h"
#include "tree/file_scope.h"
#include "tree/scaling.h"

namespace tree {

namespace {

// The rows below fill these fields by position, so their order matters; p is an exclusive,
// cumulative upper bound.
struct map_row {
    float a, b, c, d, e, f;
    std::int16_t p;
};

// 0: the trunk; 1: the tree shrunk to a tenth; 2, 3: the branches turned left and right.
constexpr map_row tree_maps[4] = {
    {0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 1638},
    {0.1f, 0.0f, 0.0f, 0.1f, 0.0f, 0.2f, 6553},
    {0.42f, -0.42f, 0.42f, 0.42f, 0.0f, 0.2f, 19660},
    {0.42f, 0.42f, -0.42f, 0.42f, 0.0f, 0.2f, 32767},
};

}  // namespace

void set_transform_table() {
    using namespace file_scope;
    for (int map = 0; map < 4; ++map) {
        a[map] = tree_maps[map].a;
        b[map] = tree_maps[map].b;
        c[map] = tree_maps[map].c;
        d[map] = tree_maps[map].d;
        e[map] = tree_maps[map].e;
        f[map] = tree_maps[map].f;
        p[map] = tree_maps[map].p;
    }
    // With these values the whole screen spans y from (-240 + 160) / 750, about -0.107, to (240 +
    // 160) / 750, about 0.533.
    xscale = scaling::xscale;
    yscale = scaling::yscale;
    xoffset = scaling::xoffset;
    yoffset = scaling::yoffset;
    // The plotting window in the plane, through the scaling: what a view of the whole screen shows.
    platform::set_whole_screen({(engine::window_left - scaling::xoffset) / static_cast<double>(scaling::xscale),
                                (engine::window_bottom - scaling::yoffset) / static_cast<double>(scaling::yscale),
                                (engine::window_right - scaling::xoffset) / static_cast<double>(scaling::xscale),
                                (engine::window_top - scaling::yoffset) / static_cast<double>(scaling::yscale)});
}

engine::walk_table current_table() {
    using namespace file_scope;
    engine::walk_table table;
    for (int map = 0; map < 4; ++map) {
        table.a[map] = a[map];
        table.b[map] = b[map];
        table.c[map] = c[map];
        table.d[map] = d[map];
        table.e[map] = e[map];
        table.f[map] = f[map];
    }
    // p[3] is not copied: the last map takes whatever the first three thresholds leave.
    table.p0 = p[0];
    table.p1 = p[1];
    table.p2 = p[2];
    table.xscale = xscale;
    table.yscale = yscale;
    table.xoffset = xoffset;
    table.yoffset = yoffset;
    return table;
}

// The thresholds must ascend, since the first one above j wins: 1637 gives map 0, 1638 gives map
// 1, and 19660 or more gives map 3.
int pick_map(int j) {
    if (j < file_scope::p[0]) return 0;
    if (j < file_scope::p[1]) return 1;
    if (j < file_scope::p[2]) return 2;
    return 3;
}

}  // namespace tree
