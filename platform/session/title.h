#pragma once
// The title of the run, where the display has one (the window's, the terminal's, the page's):
// what the run is at, and the last thing worth a note (a picture saved).
#include <cstdint>
#include <optional>
#include <string>

#include "platform/port/backend.h"
#include "platform/port/picture_recipe.h"
#include "platform/view/shading.h"
#include "platform/view/view.h"

namespace platform {

// "fractal-tree" in the dialogue (and while drawing, until the share drawn is known);
// "fractal-tree - 42% drawn"; "fractal-tree - done: a key ends the run" (or starts the next
// one); each with " - " and the note after it, if any, and then the view shown, if any ("25x:
// printf ... | fractal-tree --headless --view ... --size WxH", the command that draws it again),
// after "view complete" once it is, and then what it holds (`held`, points_held_text), if
// anything is said of it. The view's command stays last, for whoever reads it back.
std::string title_text(stage now, std::optional<unsigned> percent, bool key_starts_again, const std::string& note,
                       const std::string& view = {}, bool view_complete = false, const std::string& held = {});

}  // namespace platform

namespace platform {

// The words for the view `recipe` shows: how much closer it is, and the command that draws it
// again, its replies and its options ("25x: printf '%s\n' 14 1000000 | fractal-tree --headless
// --view X0,Y0,X1,Y1 --size WxH", with "--shade" and its settings where it is shaded); a view of
// the tree itself says so first ("the tree itself, 25x: ... --attractor ...").
std::string view_title(const picture_recipe& recipe);

// How many of the run's points the view `recipe` shows holds, `points` lighting `lit_pixels`
// ("1,234,567 of the run's points"), and where they are too few to show the tree's shape
// (fewer than 4 a lit pixel, or none), that the tree itself goes on: "36 of the run's points -
// the run's points end here: A shows the tree itself". Nothing for the screen, and nothing for
// a view of the tree itself, which is drawn from no points.
std::string points_held_text(const picture_recipe& recipe, std::uint64_t points, std::uint64_t lit_pixels);

}  // namespace platform
