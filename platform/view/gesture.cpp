#include "platform/view/gesture.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// `rect` made smaller about its centre, in its own shape, until it is no wider or taller than
// the widest view.
plane_rect at_most_widest(const plane_rect& rect) {
    const double shrink = std::max({(rect.x1 - rect.x0) / widest_view, (rect.y1 - rect.y0) / widest_view, 1.0});
    if (shrink == 1) return rect;
    const double x = (rect.x0 + rect.x1) / 2, y = (rect.y0 + rect.y1) / 2;
    const double half_across = (rect.x1 - rect.x0) / shrink / 2, half_down = (rect.y1 - rect.y0) / shrink / 2;
    return {x - half_across, y - half_down, x + half_across, y + half_down};
}

bool moves_picture(const view_gesture& gesture) {
    return gesture.what == view_gesture::kind::zoom || gesture.what == view_gesture::kind::pan;
}

}  // namespace

bool add_gesture(view_gesture& earlier, const view_gesture& later) {
    if (!moves_picture(earlier) || !moves_picture(later) || earlier.width != later.width ||
        earlier.height != later.height)
        return false;
    if (earlier.what == view_gesture::kind::pan && later.what == view_gesture::kind::pan) {
        earlier.x += later.x;
        earlier.y += later.y;
        return true;
    }
    // Each is u' = c + f (u - c) + d in shares of the picture (a pan: f = 1, d its move); the
    // two in turn are one, about the first's point: f = f1 f2, d = d2 + f2 d1 + (f2 - 1)(c1 - c2).
    struct step {
        double cx, cy, f, dx, dy;
    };
    const auto as_step = [](const view_gesture& g) {
        return g.what == view_gesture::kind::pan ? step{0, 0, 1, g.x, g.y} : step{g.x, g.y, g.factor, g.pan_x, g.pan_y};
    };
    const step first = as_step(earlier), second = as_step(later);
    earlier.what = view_gesture::kind::zoom;
    earlier.x = first.cx;
    earlier.y = first.cy;
    earlier.factor = first.f * second.f;
    earlier.pan_x = second.dx + second.f * first.dx + (second.f - 1) * (first.cx - second.cx);
    earlier.pan_y = second.dy + second.f * first.dy + (second.f - 1) * (first.cy - second.cy);
    return true;
}

std::optional<view_gesture> pinch_step(area_point before, area_point now, area_point other, int width, int height) {
    const double apart = std::hypot(now.x - other.x, now.y - other.y);
    const double apart_before = std::hypot(before.x - other.x, before.y - other.y);
    if (!(apart > 0) || !(apart_before > 0)) return std::nullopt;
    const area_point middle_before{(before.x + other.x) / 2, (before.y + other.y) / 2};
    const area_point middle{(now.x + other.x) / 2, (now.y + other.y) / 2};
    return view_gesture{
        view_gesture::kind::zoom,   middle_before.x,           middle_before.y, apart / apart_before, width, height,
        middle.x - middle_before.x, middle.y - middle_before.y};
}

std::optional<view> after_gesture(const std::optional<view>& from, const view_gesture& gesture, double narrowest) {
    if (gesture.what == view_gesture::kind::whole) return std::nullopt;
    if (gesture.what == view_gesture::kind::back || gesture.what == view_gesture::kind::forward ||
        gesture.what == view_gesture::kind::step)
        return from;
    if (gesture.width <= 0 || gesture.height <= 0 || gesture.width > most_view_pixels ||
        gesture.height > most_view_pixels)
        return from;
    // From the screen itself: the whole screen at the area's size.
    const plane_rect rect = from ? from->rect : fitted_to(whole_screen(), gesture.width, gesture.height);
    const double across = rect.x1 - rect.x0, down = rect.y1 - rect.y0;
    plane_rect next = rect;
    switch (gesture.what) {
        case view_gesture::kind::zoom: {
            if (!(gesture.factor > 0) || !std::isfinite(gesture.factor) || !std::isfinite(gesture.pan_x) ||
                !std::isfinite(gesture.pan_y))
                return from;
            // As far as the bounds let it: no closer than the narrowest, no wider than the widest
            // (a millionth inside, which the rounding of the corners cannot cross). A view already
            // narrower (the tree itself's, shown again of the run's points) goes no closer, but
            // is not widened by a zoom in.
            constexpr double inside = 1e-6;
            const double closest = std::max(1.0, across / (narrowest * (1 + inside)));
            const double factor =
                std::max(std::min(gesture.factor, closest), std::max(across, down) / (widest_view * (1 - inside)));
            const double x = rect.x0 + gesture.x * across, y = rect.y1 - gesture.y * down;
            const double new_across = across / factor, new_down = down / factor;
            const double left = x - gesture.x * new_across - gesture.pan_x * new_across,
                         top = y + gesture.y * new_down + gesture.pan_y * new_down;
            next = {left, top - new_down, left + new_across, top};
            break;
        }
        case view_gesture::kind::go_to:
            next = at_most_widest(fitted_to(gesture.rect, gesture.width, gesture.height));
            break;
        case view_gesture::kind::pan:
            next = {rect.x0 - gesture.x * across, rect.y0 + gesture.y * down, rect.x1 - gesture.x * across,
                    rect.y1 + gesture.y * down};
            break;
        case view_gesture::kind::resize:
            if (!from) return from;
            next = at_most_widest(fitted_to(rect, gesture.width, gesture.height));
            break;
        case view_gesture::kind::whole:
        case view_gesture::kind::back:
        case view_gesture::kind::forward:
        case view_gesture::kind::step: break;
    }
    if (!within_bounds(next)) return from;
    return view{next, gesture.width, gesture.height};
}

std::optional<view> after_gestures(std::optional<view> from, std::span<const view_gesture> gestures, double narrowest) {
    for (const view_gesture& gesture : gestures) from = after_gesture(from, gesture, narrowest);
    return from;
}

}  // namespace platform
