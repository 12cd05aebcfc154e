#include "tree/table.h"

namespace tree {

float a[4], b[4], c[4], d[4], e[4], f[4];
std::int16_t p[4];
std::int16_t xscale, yscale, xoffset, yoffset;

namespace {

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
    for (int k = 0; k < 4; ++k) {
        a[k] = tree_maps[k].a;
        b[k] = tree_maps[k].b;
        c[k] = tree_maps[k].c;
        d[k] = tree_maps[k].d;
        e[k] = tree_maps[k].e;
        f[k] = tree_maps[k].f;
        p[k] = tree_maps[k].p;
    }
    xscale = 750;
    yscale = 750;
    xoffset = 0;
    yoffset = -160;
}

int pick_map(int j) {
    if (j < p[0]) return 0;
    if (j < p[1]) return 1;
    if (j < p[2]) return 2;
    return 3;
}

}  // namespace tree
