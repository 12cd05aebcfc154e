#pragma once
// A gesture on the picture, as a backend reports it, and what it makes of the view shown: the
// geometry of looking closer, apart from the drawing of a view.
#include <optional>
#include <span>

#include "platform/view/view.h"

namespace platform {

// A gesture on the picture that asks for a view of the run's points (view.h): the mouse's wheel,
// a drag, a pinch, a double click, the keys that look. Places are shares of the picture area,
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
        go_to,    // the view of `rect`, at the picture area's size (a link, the browser's history)
    } what = kind::whole;
    double x = 0, y = 0, factor = 1;
    int width = 0, height = 0;  // the picture area in pixels: a view is drawn at its own pixels
    double pan_x = 0, pan_y = 0;
    plane_rect rect{};
};

// Adds `later` to `earlier` where both move the picture (zooms and pans of the same area): one
// zoom (or pan) that does what the two did in turn. False where they cannot be one.
bool add_gesture(view_gesture& earlier, const view_gesture& later);

// The view after `gesture`, from `from` (nothing: the screen itself, where no view is shown).
// Nothing: the screen. A zoom goes as far as the bounds let it (view.h: no closer than the
// narrowest, no wider than the widest); a gesture that would take the view farther than the
// farthest coordinate leaves it as it was. Back and forward are the history's (the session's):
// here they leave the view as it was.
std::optional<view> after_gesture(const std::optional<view>& from, const view_gesture& gesture);

// The view after all of `gestures` in turn: however many came since the last look, they make
// one view, and none of them is lost.
std::optional<view> after_gestures(std::optional<view> from, std::span<const view_gesture> gestures);

}  // namespace platform
