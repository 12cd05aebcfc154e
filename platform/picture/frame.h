#pragma once
// The one stage every picture goes through, as an emulator's render path: a frame's source (the
// screen as shown, or a view of the run's points) at the size it is shown, scaled (crisp, thin
// lines kept where smaller than the screen: screen/pixels.h), shaded (a counted view's tone:
// view/shading.h), in the monitor's look (look/). Out comes one RGBA frame with its recipe.
// Backends only show what comes out; every save goes through it too (output/keep_picture.h).
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/look/crt.h"
#include "platform/look/look.h"
#include "platform/port/picture_recipe.h"
#include "platform/screen/screen.h"
#include "platform/view/shading.h"
#include "platform/view/view.h"

namespace platform {

// The screen as shown (with the cursor, where it is on), for the call.
struct screen_source {
    const screen_pixels* pixels;
};
// A view's marks as they stood, in the run's colour: lit bits, or counts shaded.
struct view_source {
    std::shared_ptr<const view_marks> marks;
    short colour = 15;
};
using frame_source = std::variant<screen_source, view_source>;

// The lines of a display's help, drawn over its frames while it is shown: the first its
// heading. A display's own table; no saved picture has one.
using help_lines = std::span<const std::string_view>;

// How a frame is made: the size it is shown at, the screen's look (a view is always sharp), how
// a counted view is toned (a view of bits is lit, whatever this says), and the help over it.
struct picture_settings {
    int width = screen_width, height = screen_height;
    screen_look look = screen_look::sharp;
    shading tone;
    help_lines help = {};
};

// Whether a run's views are shaded by the density of their points, and how: the one place that
// says so. Views shown take as many samples as fit (fitted_to); the one --save writes, its own.
struct view_shading {
    bool shaded = false;
    shading shown, saved;
};

// The size a picture of the screen is kept at: as it is (scale 0), or 640N x 480N.
picture_settings screen_kept_at(int scale, screen_look look);

struct rgba_frame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // red, green, blue, 255, row by row from the top
    picture_recipe recipe;             // what it shows, and the command that makes it again
    bool help = false;                 // the help is drawn over it
};

// `made`'s run (its software, replies, colour and count) with what the source and the settings
// show: the one place a picture's recipe is filled in.
picture_recipe recipe_of(picture_recipe made, const frame_source& source, const picture_settings& settings);

// The frame of `source` at `settings`, its recipe from `made`.
rgba_frame make_frame(const frame_source& source, const picture_settings& settings, const picture_recipe& made = {});
// The same in `frame`, whose memory is kept where the size is the one it had: a display's
// frames of tens of megabytes are not allocated (and faulted in) anew for each.
void remake_frame(rgba_frame& frame, const frame_source& source, const picture_settings& settings,
                  const picture_recipe& made = {});

// Redraws the picture rows of `frame` (made of a screen at `settings`) that show the screen
// rows `changed`: a cursor's blink costs a text row, not the frame. The monitor's look crosses
// rows (its glow), so a frame with it is made again whole. The picture rows redrawn.
struct picture_rows {
    int first = 0, end = 0;
};
picture_rows refresh_frame(rgba_frame& frame, const screen_pixels& shown, const picture_settings& settings,
                           row_band changed);

// `frame` at width x height, nearest neighbour: a view's frame shown for a moment at another
// size, as a window is resized, until its view is drawn again at the new one.
rgba_frame scaled_to(const rgba_frame& frame, int width, int height);

// What a graphics processor draws the look from (look/crt_shader.h): the screen's light and
// glow, kept while the screen stays as it is (the same pointer: nothing to hand over again),
// and the look's strength at the size shown.
struct look_light {
    std::shared_ptr<const crt_light> light;
    double strength = 0;
};
look_light look_light_of(const screen_pixels& shown, const picture_settings& settings);

}  // namespace platform
