// Looking closer: the view a session shows in place of the screen, where the backend reports
// gestures on the picture (view.h, backend.h's view_gesture). Each new view is drawn from the
// run's own points on a thread of its own, through the drawing's walker on every core, while
// the display goes on answering; the display shows the marks as they fill in, and a new view
// abandons the drawing of the one before.
#include <functional>
#include <new>
#include <system_error>

#include "platform/system/cores.h"
#include "platform/view/gesture.h"
#include "platform/session/session.h"
#include "session_shown_view.h"  // this library's own

namespace platform {

namespace {

// How often a view is shown while it fills in, and so how long a wait lasts meanwhile.
constexpr auto view_frame = std::chrono::milliseconds(40);

}  // namespace

void session::take_gestures() {
    // A view drawn on this thread gives the display its turns, and ends where a gesture comes:
    // what came is taken here, once it has, not inside it.
    if (taking_gestures_) return;
    taking_gestures_ = true;
    while (backend_->gestures_waiting() && !ending_) take_gestures_once();
    taking_gestures_ = false;
}

void session::take_gestures_once() {
    const std::vector<view_gesture> gestures = backend_->take_gestures();
    // A view is of the run's points: there are some once the drawing has begun.
    if (gestures.empty() || !view_walker_ || (stage_ != stage::drawing && stage_ != stage::waiting_for_key)) return;
    // However many gestures came since the last look, they make one view.
    const std::optional<view> from = view_ ? std::optional<view>(view_->shown) : std::nullopt;
    const std::optional<view> next = after_gestures(from, gestures);
    if (!next) {
        if (!view_) return;
        retire_view();
        update_title();
        present(row_band::whole());
        return;
    }
    if (from && *next == *from) return;
    draw_view(*next);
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
    // The view before stays on show until this one's first points are in; its drawing is
    // abandoned, and nothing here waits for it to stop.
    retire_view();
    view_ = std::move(drawn);
    shown_view* const drawing = view_.get();
    // Drawn here, the display has its turn between blocks of steps, at its frame pace, and sees
    // the marks as they fill in; a gesture, a key or a close ends the drawing (the gesture is
    // taken once it has ended).
    auto last_turn = std::chrono::steady_clock::now();
    const std::function<bool()> turn = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_turn < backend_->frame_interval()) return true;
        last_turn = now;
        backend_->wait_for_events(std::chrono::milliseconds(0), dialogue_->keys);
        if (backend_->close_requested() || backend_->gestures_waiting() || !dialogue_->keys.empty()) return false;
        show_view();
        return true;
    };
    const auto draw_here = [&] {
        view_walker_(*drawing->marks, drawing->points, turn);
        drawing->drawn.store(true);
    };
    // Where no thread can be started (a page built without them) the view is drawn here, in
    // turns; elsewhere on a thread of its own, on one core too, so that this one goes on answering.
    if (!threads_can_start()) {
        draw_here();
    } else {
        try {
            drawing->drawing = std::thread([walk = view_walker_, drawing] {
                try {
                    walk(*drawing->marks, drawing->points, {});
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

void session::retire_view() {
    if (!view_) return;
    view_->marks->abandon();
    retired_views_.push_back(std::move(view_));
}

void session::let_retired_views_go() {
    // A view whose thread has ended (soon after it was abandoned) and whose marks the backend no
    // longer shows.
    std::erase_if(retired_views_, [this](const std::unique_ptr<shown_view>& retired) {
        return retired->drawn.load() && retired->marks.get() != presented_marks_;
    });
}

void session::show_view() {
    if (!view_) return;
    const bool drawn = view_->drawn.load();
    const auto now = std::chrono::steady_clock::now();
    if (drawn ? view_->shown_drawn : now - view_->last_shown < view_frame) return;
    view_->last_shown = now;
    view_->shown_drawn = drawn;
    backend_->present_view(*view_->marks, colour_);
    presented_marks_ = view_->marks.get();
    let_retired_views_go();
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
    // The views' threads stop within a block of steps of being abandoned.
    retire_view();
    presented_marks_ = nullptr;
    for (const auto& retired : retired_views_) retired->marks->abandon();
    retired_views_.clear();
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
