/*
 * Holds the state that the serial loop and the engine continue from and leave updated, and the
 * reset that clears it.
 */
#include "tree/file_scope.h"

#include "platform/services/graphics.h"
#include "platform/services/random.h"
#include "tree/table.h"

namespace tree::file_scope {

float a[4], b[4], c[4], d[4], e[4], f[4];
std::int16_t p[4];
std::int16_t xscale, yscale, xoffset, yoffset;

float x, y, newx;
// One past the count once a run completes: 11 after ten iterations, 1 after none.
std::uint32_t i;
std::int16_t j, k;

}  // namespace tree::file_scope

namespace tree {

void start_afresh(std::int64_t colour) {
    using namespace file_scope;
    for (int map = 0; map < 4; ++map) a[map] = b[map] = c[map] = d[map] = e[map] = f[map] = 0, p[map] = 0;
    xscale = yscale = xoffset = yoffset = 0;
    x = y = newx = 0;
    i = 0;
    j = k = 0;
    set_transform_table();
    // A fixed seed, with the point back at the origin, makes equal counts repeat the same walk.
    platform::set_rand_state(1);
    platform::_setvideomode(platform::video_mode_ega_640x350);
    platform::_setcolor(colour);
}

}  // namespace tree
