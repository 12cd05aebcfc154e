#pragma once
// The keys and the wheel that move about a view shown, as gestures: `+` and `=` closer about
// the centre (a zoom step), `-` farther, the arrows a pan step of the view that way, Backspace
// the view before, Esc the screen; a notch of the wheel a zoom step about the pointer, and part
// of a notch (a trackpad's small deltas) the same part of a step. Every other key, and every key
// on the screen itself, stays a key (the session drops those typed in a view, but the help's). The constants of looking live here alone: the window and
// the page take them from here.
#include <optional>

#include "platform/screen/keys.h"
#include "platform/view/gesture.h"

namespace platform {

constexpr double zoom_step = 1.25;  // a key's zoom, and a notch of the wheel's
constexpr double pan_step = 0.1;    // an arrow's pan, a share of the view

// The gesture of `key` on a view shown at width x height, or nothing where it is no such key.
std::optional<view_gesture> view_key(const key_event& key, int width, int height);

// Whether `key` asks for the help over the picture (F1, `?`), while the run is drawing or
// waiting for its key.
bool asks_for_help(const key_event& key);

// The wheel turned by `notches` (towards the screen, closer, where above 0; any part of one)
// at (x, y), shares of a picture area of width x height: a zoom by zoom_step to that power.
// Nothing where it turned by none.
std::optional<view_gesture> wheel_zoom(double notches, double x, double y, int width, int height);

// The notches of a browser's wheel event (WheelEvent's deltaY and deltaMode): in pixels
// (mode 0), 100 a notch; in lines (1) or pages (2), one a notch. Up (below 0) is closer.
constexpr double pixels_a_notch = 100;
double browser_wheel_notches(double delta_y, int delta_mode);

}  // namespace platform
