#pragma once
// The display services the program calls, under the names it calls them by, and the few a
// long drawing needs besides.
#include <cstdint>

#include "platform/screen.h"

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

// A long drawing has done `done` of `total` iterations and the screen holds what it has
// found: the display shows it at its pace, and the run may end here if the user asked.
void drawing_progress(std::uint64_t done, std::uint64_t total);

// While a drawing in parts draws one part, the progress it reports (done of that part) is
// shown as `before` + done of `whole`; a whole of 0 ends that.
void set_drawing_part(std::uint64_t before, std::uint64_t whole);

// Pixels set between these two are shown together: the display does not look at the screen
// in between (a long drawing merging what its workers found shows only whole merges).
void begin_screen_update();
void end_screen_update();

// A copy of the screen, and putting it back: for a drawing that must start over.
screen_pixels screen_snapshot();
void restore_screen(const screen_pixels& snapshot);

}  // namespace platform
