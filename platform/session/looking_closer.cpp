#include "platform/session/looking_closer.h"

#include <atomic>
#include <new>
#include <system_error>
#include <thread>


namespace platform {

struct looking_closer::drawn_view {
    view shown;
    std::unique_ptr<view_marks> marks;
    std::uint64_t points = 0;          // how many of the run's points it holds once drawn
    std::atomic<bool> abandoned{false};  // no longer wanted: its workers stop within a block
    std::atomic<bool> drawn{false};      // its drawing has ended (whole, or abandoned)
    bool shown_drawn = false;            // a frame was taken since it was drawn
    std::thread drawing;

    ~drawn_view() {
        if (!drawing.joinable()) return;
        abandoned.store(true);
        drawing.join();
    }
};

looking_closer::looking_closer(marks_maker make_marks, bool own_threads) : make_marks_(std::move(make_marks)), own_threads_(own_threads) {
    if (!make_marks_) make_marks_ = [](const view& shown) { return std::make_unique<view_marks>(shown, false); };
}

looking_closer::~looking_closer() { give_up(); }

looking_closer::change looking_closer::take(std::span<const view_gesture> gestures, std::uint64_t points, const turn& take_turn) {
    let_go();
    if (gestures.empty() || !walker_) return change::none;
    const std::optional<view> from = view_ ? std::optional<view>(view_->shown) : std::nullopt;
    const std::optional<view> next = after_gestures(from, gestures);
    if (!next) {
        if (!view_) return change::none;
        retire();
        return change::screen_again;
    }
    if (from && *next == *from) return change::none;
    return draw(*next, points, take_turn) ? change::new_view : change::none;
}

bool looking_closer::follow(std::uint64_t points, const turn& take_turn) {
    if (!view_ || !view_->drawn.load() || view_->points == UINT64_MAX || points < view_->points + view_->points / 2 + 1) return false;
    return draw(view_->shown, points, take_turn);
}

bool looking_closer::complete(const turn& take_turn) {
    if (!view_ || view_->points == UINT64_MAX) return false;
    return draw(view_->shown, UINT64_MAX, take_turn);
}

bool looking_closer::draw(const view& next, std::uint64_t points, const turn& take_turn) {
    auto drawn = std::make_unique<drawn_view>();
    drawn->shown = next;
    drawn->points = points;
    try {
        drawn->marks = make_marks_(next);
    } catch (const std::bad_alloc&) {
        return false;  // no memory for it: the picture stays as it is
    }
    // The view before stays on show until this one's first frame; its drawing is abandoned,
    // and nothing here waits for it to stop.
    retire();
    view_ = std::move(drawn);
    drawn_view* const drawing = view_.get();
    view_walk how{drawing->points, &drawing->abandoned, {}};
    // Where no thread can be started (a page built without them) the view is drawn here, the
    // display taking its turns between blocks of steps; elsewhere on a thread of its own, on
    // one core too, so that this one goes on answering.
    bool here = !own_threads_;
    if (!here) {
        try {
            drawing->drawing = std::thread([walk = walker_, drawing, how] {
                try {
                    walk(*drawing->marks, how);
                } catch (const std::bad_alloc&) {
                    // What was drawn is what is shown.
                }
                drawing->drawn.store(true);
            });
        } catch (const std::system_error&) {
            here = true;  // no thread to be had
        }
    }
    if (here) {
        how.turn = take_turn;
        walker_(*drawing->marks, how);
        drawing->drawn.store(true);
    }
    return true;
}

void looking_closer::retire() {
    if (!view_) return;
    view_->abandoned.store(true);
    retired_.push_back(std::move(view_));
}

void looking_closer::let_go() {
    std::erase_if(retired_, [](const std::unique_ptr<drawn_view>& retired) { return retired->drawn.load(); });
}

void looking_closer::give_up() {
    retire();
    for (const auto& retired : retired_) retired->abandoned.store(true);
    retired_.clear();
}

const view* looking_closer::shown() const { return view_ ? &view_->shown : nullptr; }

bool looking_closer::filling_in() const { return view_ && !view_->shown_drawn; }

std::shared_ptr<const view_marks> looking_closer::next_frame() {
    let_go();
    if (!view_ || view_->shown_drawn) return nullptr;
    // Drawn before the copy is taken: a copy taken after the drawing ended holds all of it.
    view_->shown_drawn = view_->drawn.load();
    return std::make_shared<const view_marks>(view_->marks->as_they_stand());
}

std::unique_ptr<view_marks> looking_closer::marks_now() const {
    if (!view_) return nullptr;
    return std::make_unique<view_marks>(view_->marks->as_they_stand());
}

}  // namespace platform
