#pragma once
// A picture of the screen as it is, at any moment (F12 in the window): a new numbered PNG in
// the current folder or the pictures folder, never replacing one.
#include <functional>
#include <string>

#include "platform/output/png.h"
#include "platform/screen/screen.h"
#include "platform/view/view.h"

namespace platform {

// The size of a picture meant for people (F12, the page's Save PNG): `chosen` (--save-scale's
// N) where one was chosen, otherwise square pixels at 4:3 and twice the screen, 1280 x 960.
// The screen itself, 640 x 350 with its aspect only marked, looks wide and flat wherever that
// mark is ignored, which is in most viewers and sites.
constexpr int people_picture_scale = 2;
constexpr int picture_scale_for_people(int chosen) { return chosen > 0 ? chosen : people_picture_scale; }

// Writes `pixels` to fractal-tree-NNN.png in the current folder (at `scale`, as
// picture_scale_for_people gives it) or, where that folder cannot take it, in the user's
// pictures folder; says on standard error what became of it, and returns the note for the
// title: "saved /where/it/is/fractal-tree-003.png" (the folder named, as a program started
// from a menu saves wherever it was started), or "cannot save a picture: " and the reason the
// current folder gave.
// `words` gives what the picture says of itself, for the file's own name (fractal-tree-003.png).
using words_for_name = std::function<png_words(const std::string& name)>;
// With the monitor's look, the picture is the look's (png.h).
std::string take_snapshot(const screen_pixels& pixels, int scale, const words_for_name& words = {},
                          screen_look look = screen_look::sharp);

// The same for a view shown in place of the screen (F12 while looking closer): the view at its
// own size, as --save writes it with --view.
std::string take_view_snapshot(const view_marks& marks, short colour, const shading& tone,
                               const words_for_name& words = {});

}  // namespace platform
