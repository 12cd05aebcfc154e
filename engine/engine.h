#pragma once
// Long runs on all cores, with the picture of the serial loop pixel for pixel, onto the screen
// or into a view's marks.
//
// The count is cut into chunks. A chunk jumps the generator to its place in the sequence and
// walks a few hundred unplotted steps from the origin first: the maps contract, so by then its
// point has become the point the serial loop has there. That is checked, not assumed: each
// chunk records where its warm-up arrived and where it ended, and a chunk whose start differs
// from the end of the chunk before it is redone from the true point. Its first steps are held
// back until then, so nothing wrong is ever plotted; should a walk still differ after them,
// the whole run is done again serially. A run that ends meanwhile (the window closed) stops
// the workers between their blocks of steps and leaves the drawing where it is.
//
// Where the points go is the run's sink (engine.cpp): the screen's bits, merged onto the screen
// as the run goes, or a view's marks, lit bits or counts.
#include <cstdint>

#include "engine/step_double.h"
#include "platform/services/graphics.h"
#include "platform/view/view.h"

namespace engine {

struct engine_settings {
    unsigned threads = 0;           // 0: one per core this process may use; at most 48
    std::uint32_t warm_up = 256;    // unplotted steps before a chunk's first iteration
    std::uint32_t held_back = 512;  // a chunk's first steps, plotted only once its start is checked
    std::uint32_t chunk = 0;        // iterations per chunk; 0: chosen from the count
    // A shaded view's workers count in a byte a pixel each where all of them together take no
    // more than this (a window's view at any core count this side of a hundred), and the picture
    // has at most `most_own_counted` pixels; beyond either (a poster, within its 4 bytes a pixel
    // on any number of cores, one too) they add to the shared counts in sorted blocks.
    std::uint64_t own_counts = std::uint64_t{256} << 20;
    std::uint64_t most_own_counted = std::uint64_t{4096} * 4096;
};

struct engine_report {
    std::uint32_t chunks = 0;
    unsigned threads = 0;          // the threads that walked them
    std::uint32_t redone = 0;      // chunks whose start was wrong and was mended
    bool serial_fallback = false;  // a walk had not converged: the run was done serially
    bool stopped = false;          // the run ended before the drawing was done
    walk_point end{};              // the point after the last step (unless stopped)
};

// Where a run starts: the table it walks by, its point, and the generator's state.
struct walk_start {
    walk_table table;
    walk_point point;
    std::uint32_t state;
};

// Counts from which image_draw uses the engine: below it, starting the threads costs more
// than the serial loop takes (measured with bench/draw_bench).
constexpr std::uint32_t parallel_threshold = 1u << 18;

// Runs `count` iterations from `start`, setting each point in the plotting window on the screen
// (in the drawing colour), and reports where the walk ended, as the serial loop ends it (a count
// of 0 too). Its progress is reported as the part `where` of a whole drawing (by default, the
// whole of it).
engine_report draw_in_parallel(const walk_start& start, std::uint32_t count, const engine_settings& settings = {},
                               const platform::drawing_part& where = {});

// The `count` points of a drawing from the origin and the generator state `state` again, each
// added to `marks` at its pixel of their view: the same floats as the drawing's. The workers
// stop within a block of steps once `how` is given up; on one thread, its turn (where it has
// one) is taken between blocks, and a false from it stops the walk. Hued marks take each
// point's colour coordinate too (hue_sink.h: the plain walk on every core, no vector lanes).
void walk_view(const walk_table& table, std::uint32_t state, std::uint32_t count, platform::view_marks& marks,
               const platform::view_walk& how = {}, const engine_settings& settings = {});

// The same iterations on one thread with the double-arithmetic evaluation; the walk's end.
walk_point draw_fast_serial(const walk_start& start, std::uint32_t count);

}  // namespace engine
