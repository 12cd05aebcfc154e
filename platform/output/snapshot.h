#pragma once
// A picture of the screen as it is, at any moment (F12 in the window): a new numbered PNG in
// the current folder, never replacing one.
#include <string>

#include "platform/screen.h"

namespace platform {

// Writes `pixels` to fractal-tree-NNN.png (at `scale` as --save-scale gives it), says on
// standard error what became of it, and returns the note for the title: "saved
// fractal-tree-003.png", or "cannot save a picture: " and the reason.
std::string take_snapshot(const screen_pixels& pixels, int scale);

}  // namespace platform
