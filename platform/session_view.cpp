// Looking closer: the view a session shows in place of the screen, where the backend reports
// gestures on the picture (view.h, backend.h's view_gesture). Each new view is drawn from the
// run's own points on a thread of its own, through the drawing's walker on every core, while
// the display goes on answering; the display shows the marks as they fill in, and a new view
// abandons the drawing of the one before.
#include <new>
#include <system_error>

#include "platform/cores.h"
#include "platform/session.h"
#include "session_shown_view.h"  // this library's own

namespace platform {

namespace {

// How often a view is shown while it fills in, and so how long a wait lasts meanwhile.
constexpr auto view_frame = std::chrono::milliseconds(40);
// The narrowest view, across: the run's points are floats, whose steps are near 2^-24 of
// their size, so that closer there is nothing more to see.
constexpr double narrowest_view = 1e-9;

}  // namespace

void session::take_gestures() {
    for (const view_gesture& gesture : backend_->take_gestures()) {
        // A view is of the run's points: there are some once the drawing has begun.
        if (!view_walker_ || (stage_ != stage::drawing && stage_ != stage::waiting_for_key)) continue;
        if (gesture.what == view_gesture::kind::whole) {
            if (!view_) continue;
            view_.reset();
            previous_view_.reset();
            update_title();
            present(row_band::whole());
            continue;
        }
        if (gesture.width <= 0 || gesture.height <= 0) continue;
        // From the screen itself, where no view is shown yet: the whole screen at the area's size.
        const plane_rect from = view_ ? view_->shown.rect : fitted_to(whole_screen(), gesture.width, gesture.height);
        const double across = from.x1 - from.x0, down = from.y1 - from.y0;
        plane_rect next = from;
        switch (gesture.what) {
            case view_gesture::kind::zoom: {
                const double x = from.x0 + gesture.x * across, y = from.y1 - gesture.y * down;
                const double new_across = across / gesture.factor, new_down = down / gesture.factor;
                if (!(new_across >= narrowest_view) || !(gesture.factor > 0)) continue;
                next = {x - gesture.x * new_across, y + gesture.y * new_down - new_down, x - gesture.x * new_across + new_across,
                        y + gesture.y * new_down};
                break;
            }
            case view_gesture::kind::pan:
                next = {from.x0 - gesture.x * across, from.y0 + gesture.y * down, from.x1 - gesture.x * across, from.y1 + gesture.y * down};
                break;
            case view_gesture::kind::resize:
                if (!view_) continue;
                next = fitted_to(from, gesture.width, gesture.height);
                break;
            case view_gesture::kind::whole:
                break;
        }
        draw_view({next, gesture.width, gesture.height});
    }
}

void session::draw_view(const view& next) {
    auto drawn = std::make_unique<shown_view>();
    drawn->shown = next;
    // While the tree is drawn, the points drawn so far; once it is, all of them.
    drawn->points = stage_ == stage::drawing ? points_drawn_ : UINT64_MAX;
    try {
        drawn->marks = std::make_unique<view_marks>(next, false);
    } catch (const std::bad_alloc&) {
        return;  // no memory for it: the picture stays as it is
    }
    // The view before stays on show until this one's first points are in; its drawing stops.
    if (view_) view_->stop();
    previous_view_ = std::move(view_);
    view_ = std::move(drawn);
    shown_view* const drawing = view_.get();
    const auto draw_here = [&] {
        view_walker_(*drawing->marks, drawing->points);
        drawing->drawn.store(true);
    };
    // On one core (a page without threads among them) the view is drawn here, at once.
    if (usable_cores() == 1) {
        draw_here();
    } else {
        try {
            drawing->drawing = std::thread([walk = view_walker_, drawing] {
                try {
                    walk(*drawing->marks, drawing->points);
                } catch (const std::bad_alloc&) {
                    // What was drawn is what is shown.
                }
                drawing->drawn.store(true);
            });
        } catch (const std::system_error&) {
            draw_here();  // no thread to be had
        }
    }
    update_title();
    show_view();
}

void session::show_view() {
    if (!view_) return;
    const bool drawn = view_->drawn.load();
    const auto now = std::chrono::steady_clock::now();
    if (drawn ? view_->shown_drawn : now - view_->last_shown < view_frame) return;
    view_->last_shown = now;
    view_->shown_drawn = drawn;
    backend_->present_view(*view_->marks, colour_);
    previous_view_.reset();
}

void session::view_points_grew() {
    // A view made while drawing follows the drawing: drawn again once its drawing is done and
    // half as many points again have come.
    if (view_ && view_->drawn.load() && view_->points != UINT64_MAX && points_drawn_ >= view_->points + view_->points / 2 + 1)
        draw_view(view_->shown);
}

void session::view_points_complete() {
    // A view made while drawing holds the points drawn then: the finished tree's, now.
    if (view_ && view_->points != UINT64_MAX) draw_view(view_->shown);
}

void session::end_view() {
    view_.reset();
    previous_view_.reset();
}

std::string session::view_words() const {
    if (!view_) return {};
    const double times = magnification(view_->shown.rect);
    char magnified[32];
    std::snprintf(magnified, sizeof magnified, times < 10 ? "%.2gx" : "%.0fx", times);
    return std::string(magnified) + ": --view " + rect_text(view_->shown.rect) + " --size " + std::to_string(view_->shown.width) + "x" +
           std::to_string(view_->shown.height);
}

std::chrono::milliseconds session::wait_while_viewing(std::chrono::milliseconds longest) const {
    if (view_ && !view_->shown_drawn) return std::min(longest, std::chrono::ceil<std::chrono::milliseconds>(view_frame));
    return longest;
}

}  // namespace platform
