#pragma once
// The display services the program calls, under the names it calls them by, and the few a
// long drawing needs besides. They act on the run's session (session.h).
#include <cstdint>
#include <functional>
#include <span>

#include "platform/port/drawing_part.h"
#include "platform/screen/screen.h"
#include "platform/view/view.h"

namespace platform {

constexpr short video_mode_ega_640x350 = 16;
constexpr short clear_full_screen = 0;

// Switches to graphics mode 16 with an empty screen. Returns the number of text rows, or 0
// for a mode this platform does not have (nothing changes then).
short _setvideomode(short mode);

// Clears the screen to colour 0 and puts the text cursor at the top left. This platform has no
// viewports or text windows, so every area clears the whole screen.
void _clearscreen(short area);

// Makes n the drawing colour; a number outside 0-15 (negative ones read as unsigned) gives 15.
// Returns the previous drawing colour.
short _setcolor(std::int64_t n);
short _getcolor();

// Sets the pixel to the drawing colour; a position off the screen is ignored.
void _setpixel(int column, int row);

// Sets each of `pixels` to the drawing colour, as _setpixel does (off the screen ignored), in
// one call: how a long drawing's points reach the screen.
void set_pixels(std::span<const pixel_position> pixels);

// The screen of the run as it is, and a screen taken so put back whole (a drawing that starts
// again from where it began).
const screen_pixels& screen();
void put_screen(const screen_pixels& earlier);

// Draws `count` iterations through `draw`: in one part, or in parts with stops between them
// where the run has a pace or records the growth. Each part goes on where the one before
// left, so the parts together plot what one pass plots, in the same order.
void draw_in_parts(std::uint32_t count, const part_drawer& draw);

// A long drawing has done `done` of `total` iterations and the screen holds what it has
// found: the display shows it at its pace.
void drawing_progress(std::uint64_t done, std::uint64_t total);

// Whether the run is ending (the window was closed): a long drawing stops where it is.
bool drawing_cancelled();

// How the points of the picture being drawn are walked again into a view (view.h's
// view_walker and view_walk), and how the tree itself, the attractor of its maps, is drawn
// into one: the drawing gives both, and the run keeps them for the views it shows and saves,
// each of the kind the user chose (--attractor, and A in a view).
void set_view_walkers(view_walker points, view_walker tree_itself);

// Pixels set between these two are shown together: the display does not look at the screen
// in between (a long drawing merging what its workers found shows only whole merges).
void begin_screen_update();
void end_screen_update();

}  // namespace platform
