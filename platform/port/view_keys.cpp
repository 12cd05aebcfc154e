/*
 * Makes view gestures from keys and from the wheel, both through zoom_step, so that a key press
 * and a whole notch zoom alike. A browser's wheel event goes through browser_wheel_notches first,
 * whose result is what wheel_zoom takes as its notches.
 */
#include "platform/port/view_keys.h"

#include <cmath>

namespace platform {

std::optional<view_gesture> view_key(const key_event& key, int width, int height) {
    view_gesture gesture{view_gesture::kind::zoom, 0.5, 0.5, 1, width, height};
    switch (key.kind) {
        case key_kind::text:
            if (key.code == '+' || key.code == '=')
                gesture.factor = zoom_step;
            else if (key.code == '-')
                gesture.factor = 1 / zoom_step;
            else
                return std::nullopt;
            return gesture;
        case key_kind::backspace: gesture.what = view_gesture::kind::back; return gesture;
        case key_kind::escape: gesture.what = view_gesture::kind::whole; return gesture;
        // Arrows come as this kind, so it alone goes on to the second switch.
        case key_kind::other: break;
        case key_kind::enter: return std::nullopt;
    }
    // An arrow looks that way: the picture moves the other.
    gesture = {view_gesture::kind::pan, 0, 0, 1, width, height};
    switch (key.arrow) {
        case arrow_key::left: gesture.x = pan_step; break;
        case arrow_key::right: gesture.x = -pan_step; break;
        case arrow_key::up: gesture.y = pan_step; break;
        case arrow_key::down: gesture.y = -pan_step; break;
        case arrow_key::none: return std::nullopt;
    }
    return gesture;
}

bool asks_for_help(const key_event& key) {
    return key.function == 1 || (key.kind == key_kind::text && key.code == '?');
}

std::optional<view_gesture> wheel_zoom(double notches, double x, double y, int width, int height) {
    // An infinite or NaN count would give a factor that is no usable zoom.
    if (notches == 0 || !std::isfinite(notches)) return std::nullopt;
    // Powers multiply, so two half notches make one whole step: 2 notches give 1.5625, -1 gives
    // 0.8.
    return view_gesture{view_gesture::kind::zoom, x, y, std::pow(zoom_step, notches), width, height};
}

double browser_wheel_notches(double delta_y, int delta_mode) {
    // The sign turns because a browser counts down as positive: -100 pixels is 1 notch closer, 50
    // is half a notch farther.
    return delta_mode == 0 ? -delta_y / pixels_a_notch : -delta_y;
}

}  // namespace platform
