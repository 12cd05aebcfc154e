#pragma once
// A gesture on the picture, as a backend reports it, and what it makes of the view shown: the
// geometry of looking closer, apart from the drawing of a view.
#include <optional>
#include <span>

#include "platform/view/view.h"

namespace platform {

// A gesture on the picture that asks for a view of the run's points (view.h): the mouse's wheel,
// a drag, a double click. Places are shares of the picture area, from its top left (0 to 1).
struct view_gesture {
    enum class kind {
        zoom,   // closer by `factor` (farther where below 1), the plane point at (x, y) held still
        pan,    // the picture moved by (x, y)
        whole,  // back to the screen
        resize, // the picture area has a new size: the same view drawn again at it
    } what = kind::whole;
    double x = 0, y = 0, factor = 1;
    int width = 0, height = 0;  // the picture area in pixels: a view is drawn at its own pixels
};

// The view after `gesture`, from `from` (nothing: the screen itself, where no view is shown).
// Nothing: the screen. A gesture that would take the view beyond its bounds (view.h: closer
// than the narrowest, wider than the widest, farther than the farthest coordinate) leaves it
// as it was.
std::optional<view> after_gesture(const std::optional<view>& from, const view_gesture& gesture);

// The view after all of `gestures` in turn: however many came since the last look, they make
// one view, and none of them is lost.
std::optional<view> after_gestures(std::optional<view> from, std::span<const view_gesture> gestures);

}  // namespace platform
