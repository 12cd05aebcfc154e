#pragma once
// The tree itself: the attractor of the four maps, weighted by its measure (the share of a run's
// points that falls in each part of it as the run grows without end), drawn without a run. The
// tree lies in a ball that every map sends into itself (tree_region), so the tree's part that a
// composition w_i1 o ... o w_ik makes lies in that composition's image of the ball, and carries
// the product of its maps' probabilities. The descent goes down these compositions, drops a
// piece whose disc misses the view, and stops where a piece is smaller than finest_piece of a
// pixel: that piece's measure goes to the pixel of its centre (engine/README.md says why).
//
// The result depends on the view alone: the picture is cut into fixed bands of rows, each
// descended on its own in one fixed order, so that every pixel's sum is added in one order
// whatever the number of threads; no multiply and add is fused (the engine's build).
#include <cstdint>
#include <vector>

#include "engine/step_double.h"
#include "platform/view/view.h"

namespace engine {

// A disc that holds the whole tree and that every map of the tree's table sends into itself.
struct disc {
    double x, y, radius;
};
constexpr disc tree_region{0.0, 0.22, 0.3};

// A piece stops once its radius is below this fraction of a pixel's side.
constexpr double finest_piece = 0.25;
// The coarse picture a view on show is drawn first in (view_walk::coarse_first) stops below a
// pixel: on one core four to five times sooner than the fine one, lighting some three in four of
// its pixels (two pixels: six to eight times sooner, but under half; doc/benchmarks.md).
constexpr double coarse_piece = 1;

// The measure of each pixel of `shown` (row by row from the top), from the maps of `table` (its
// float coefficients, composed in double, and its shares of the random numbers), its pieces
// stopping below `stop` of a pixel. `threads`: 0, one per core this process may use. Nothing
// once `abandoned` is set or a turn says false (both between bands).
std::vector<double> attractor_measure(const walk_table& table, const platform::view& shown, unsigned threads = 0,
                                      const platform::view_walk& how = {}, double stop = finest_piece);

// The same into `marks` (their own view, the samples of a shaded view), a few million pixels
// at a time: a lit mark where the measure is; or, for counted marks, counts in proportion to
// the measure (at least 1 where there is any), scaled so that the lit samples hold at least
// attractor_counts_per_sample on average. The shading tones a count by its ratio to their
// mean, as it tones a run's, so the picture keeps its brightness at every magnification: it is
// the measure per pixel over its mean, the density whatever the pixel's area. Hued marks take
// each pixel's mean colour coordinate beside its count (hue.h: a piece's by its address).
//
// Each band's marks are written once it is descended, from the thread that descended it, with
// atomic stores where they differ, so that a display may show them as they come; `how`:
// coarse_first draws the coarse picture first (a few million pixels at once, so that a display
// shows the picture before until it comes) and then the fine one over it, band by band (the
// marks end as the fine one alone); `drawn` is told the bands done of all of the drawing's passes; where
// `turn` is set (the only thread, which answers the user) the bands are descended on this
// thread and the turn taken between them.
constexpr double attractor_counts_per_sample = 1024;
void draw_attractor(const walk_table& table, platform::view_marks& marks, const platform::view_walk& how = {},
                    unsigned threads = 0);

// The rows of each band the picture is cut into (a few dozen bands, and 16 rows at most so
// that a poster draws a few million pixels at a time on every core), whatever the threads.
int attractor_band_rows(int height);

}  // namespace engine
