#include "platform/view/gesture.h"

#include <algorithm>

namespace platform {

namespace {

// `rect` made smaller about its centre, in its own shape, until it is no wider or taller than
// the widest view.
plane_rect at_most_widest(const plane_rect& rect) {
    const double shrink = std::max({(rect.x1 - rect.x0) / widest_view, (rect.y1 - rect.y0) / widest_view, 1.0});
    const double x = (rect.x0 + rect.x1) / 2, y = (rect.y0 + rect.y1) / 2;
    const double half_across = (rect.x1 - rect.x0) / shrink / 2, half_down = (rect.y1 - rect.y0) / shrink / 2;
    return {x - half_across, y - half_down, x + half_across, y + half_down};
}

}  // namespace

std::optional<view> after_gesture(const std::optional<view>& from, const view_gesture& gesture) {
    if (gesture.what == view_gesture::kind::whole) return std::nullopt;
    if (gesture.width <= 0 || gesture.height <= 0 || gesture.width > most_view_pixels || gesture.height > most_view_pixels) return from;
    // From the screen itself: the whole screen at the area's size.
    const plane_rect rect = from ? from->rect : fitted_to(whole_screen(), gesture.width, gesture.height);
    const double across = rect.x1 - rect.x0, down = rect.y1 - rect.y0;
    plane_rect next = rect;
    switch (gesture.what) {
        case view_gesture::kind::zoom: {
            if (!(gesture.factor > 0)) return from;
            const double x = rect.x0 + gesture.x * across, y = rect.y1 - gesture.y * down;
            const double new_across = across / gesture.factor, new_down = down / gesture.factor;
            if (!(new_across >= narrowest_view)) return from;
            next = {x - gesture.x * new_across, y + gesture.y * new_down - new_down, x - gesture.x * new_across + new_across,
                    y + gesture.y * new_down};
            break;
        }
        case view_gesture::kind::pan:
            next = {rect.x0 - gesture.x * across, rect.y0 + gesture.y * down, rect.x1 - gesture.x * across, rect.y1 + gesture.y * down};
            break;
        case view_gesture::kind::resize:
            if (!from) return from;
            next = at_most_widest(fitted_to(rect, gesture.width, gesture.height));
            break;
        case view_gesture::kind::whole:
            break;
    }
    if (!within_bounds(next)) return from;
    return view{next, gesture.width, gesture.height};
}

std::optional<view> after_gestures(std::optional<view> from, std::span<const view_gesture> gestures) {
    for (const view_gesture& gesture : gestures) from = after_gesture(from, gesture);
    return from;
}

}  // namespace platform
