/*
 * Turns a key into a gesture in two steps: the kind of key settles zooms, back and whole, and only
 * a key of kind other goes on to the arrows, which pan. Whatever matches neither gives nothing.
 */
#include "platform/port/looking_keys.h"

namespace platform {

std::optional<view_gesture> looking_key(const key_event& key, int width, int height) {
    // The centre, as shares of the area, with factor 1; `+` makes the factor 1.25 and `-` 0.8, so
    // one undoes the other.
    view_gesture gesture{view_gesture::kind::zoom, 0.5, 0.5, 1, width, height};
    switch (key.kind) {
        case key_kind::text:
            if (key.code == '+' || key.code == '=')
                gesture.factor = zoom_a_key;
            else if (key.code == '-')
                gesture.factor = 1 / zoom_a_key;
            else
                return std::nullopt;
            return gesture;
        case key_kind::backspace: gesture.what = view_gesture::kind::back; return gesture;
        case key_kind::escape: gesture.what = view_gesture::kind::whole; return gesture;
        case key_kind::other: break;
        case key_kind::enter: return std::nullopt;
    }
    // An arrow looks that way: the picture moves the other.
    gesture = {view_gesture::kind::pan, 0, 0, 1, width, height};
    switch (key.arrow) {
        // Left moves the picture right by 0.1 of the width, which brings in what lay to the left.
        case arrow_key::left: gesture.x = pan_a_key; break;
        case arrow_key::right: gesture.x = -pan_a_key; break;
        case arrow_key::up: gesture.y = pan_a_key; break;
        case arrow_key::down: gesture.y = -pan_a_key; break;
        case arrow_key::none: return std::nullopt;
    }
    return gesture;
}

}  // namespace platform
