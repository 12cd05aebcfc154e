#pragma once
// A gesture on the picture, as a backend reports it, and what it makes of the view shown: the
// geometry of looking closer, apart from the drawing of a view.
#include <cstdint>
#include <optional>
#include <span>

#include "platform/view/view.h"

namespace platform {

// A gesture on the picture that asks for a view of the run's points (view.h): the mouse's wheel,
// a drag, a pinch, a double click, the keys that move about a view. Places are shares of the picture area,
// from its top left (0 to 1).
struct view_gesture {
    enum class kind {
        zoom,     // closer by `factor` (farther where below 1), the plane point at (x, y) held
                  // still, and then the picture moved by (pan_x, pan_y): a pinch's step, or
                  // zooms and pans added up
        pan,      // the picture moved by (x, y)
        whole,    // back to the screen
        resize,   // the picture area has a new size: the same view drawn again at it
        back,     // the view before, in the history of settled views
        forward,  // the view after, where back went
        go_to,    // the view of `rect`, at the picture area's size (a link)
        step,     // the step numbered `step` of the history (where a browser's Back and Forward went)
    } what = kind::whole;
    double x = 0, y = 0, factor = 1;
    int width = 0, height = 0;  // the picture area in pixels: a view is drawn at its own pixels
    double pan_x = 0, pan_y = 0;
    plane_rect rect{};
    std::uint64_t step = 0;
};

// A place on the picture area, in shares of it from its top left.
struct area_point {
    double x = 0, y = 0;
};

// One finger of two moved from `before` to `now`, the other at `other`: closer as they part, and
// the point that was between them moved to where their middle is now, so that it stays under
// them. Nothing where the fingers are (or were) at one place.
std::optional<view_gesture> pinch_step(area_point before, area_point now, area_point other, int width, int height);

// Adds `later` to `earlier` where both move the picture (zooms and pans of the same area): one
// zoom (or pan) that does what the two did in turn. False where they cannot be one.
bool add_gesture(view_gesture& earlier, const view_gesture& later);

// The view after `gesture`, from `from` (nothing: the screen itself, where no view is shown).
// Nothing: the screen. A zoom goes as far as the bounds let it (view.h: no narrower than
// `narrowest` across, no wider than the widest); a gesture that would take the view
// farther than the farthest coordinate leaves it as it was. Back and forward are the history's
// (the session's): here, as the step, they leave the view as it was.
std::optional<view> after_gesture(const std::optional<view>& from, const view_gesture& gesture,
                                  double narrowest = narrowest_view);

// The view after all of `gestures` in turn: however many came since the last look, they make
// one view, and none of them is lost.
std::optional<view> after_gestures(std::optional<view> from, std::span<const view_gesture> gestures,
                                   double narrowest = narrowest_view);

}  // namespace platform
