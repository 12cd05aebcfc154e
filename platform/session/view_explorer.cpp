#include "platform/session/view_explorer.h"

#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {

namespace {

// The most steps the history keeps; the oldest go first.
constexpr std::size_t longest_history = 1000;

// The screen as marks of the plane it shows: lit where anything is drawn. Its rows are the
// plotting window's stretched to 4:3, near enough for a picture shown only until the view's
// own marks come.
view_marks screen_marks(const screen_pixels& screen) {
    view_marks marks(view{whole_screen(), screen_width, screen_height}, false);
    for (std::int64_t at = 0; at < std::int64_t{screen_width} * screen_height; ++at)
        if (screen[static_cast<std::size_t>(at)] != 0) marks.add_shared(at);
    return marks;
}

}  // namespace

struct view_explorer::drawn_view {
    view shown;
    std::unique_ptr<view_marks> marks;
    std::unique_ptr<view_marks> backdrop;  // the picture before, moved and scaled, until drawn
    std::uint64_t points = 0;              // how many of the run's points it holds once drawn
    std::atomic<bool> abandoned{false};    // no longer wanted: its workers stop within a block
    std::atomic<bool> drawn{false};        // its drawing has ended (whole, or abandoned)
    bool cut_short = false;                // drawn here, and ended by a turn before its end
    bool shown_drawn = false;              // a frame was taken since it was drawn
    held_points held;                      // in that frame, its last
    std::thread drawing;

    // Its marks as they stand, with the picture before where they have not come yet (counts,
    // which cannot be mixed with another's, until the first have come).
    view_marks frame() const {
        view_marks now = marks->as_they_stand();
        if (!backdrop || drawn.load()) return now;
        if (!now.counted())
            now.light_where(*backdrop);
        else if (!now.any())
            return backdrop->as_they_stand();
        return now;
    }

    ~drawn_view() {
        if (!drawing.joinable()) return;
        abandoned.store(true);
        drawing.join();
    }
};

view_explorer::view_explorer(marks_maker make_marks, bool own_threads, clock_reading now)
    : make_marks_(std::move(make_marks)), own_threads_(own_threads), now_(std::move(now)), shown_since_(now_()) {
    if (!make_marks_) make_marks_ = [](const view& shown) { return std::make_unique<view_marks>(shown, false); };
}

view_explorer::~view_explorer() { give_up(); }

view_explorer::change view_explorer::take(std::span<const view_gesture> gestures, std::uint64_t points,
                                          const screen_pixels& screen, const turn& take_turn, double narrowest) {
    let_go();
    if (gestures.empty() || !walker_) return change::none;
    settle();
    const std::optional<view> from = view_ ? std::optional<view>(view_->shown) : std::nullopt;
    std::optional<view> next = from;
    for (const view_gesture& gesture : gestures) {
        if (gesture.what == view_gesture::kind::back || gesture.what == view_gesture::kind::forward ||
            gesture.what == view_gesture::kind::step)
            next = walked(next, gesture);
        else
            next = after_gesture(next, gesture, narrowest);
    }
    if (!next) {
        if (!view_) return change::none;
        retire();
        shown_since_ = now_();
        return change::screen_again;
    }
    if (from && *next == *from) return change::none;
    return draw(*next, points, &screen, take_turn) ? change::new_view : change::none;
}

std::optional<view> view_explorer::walked(const std::optional<view>& now, const view_gesture& way) {
    const std::size_t before = step_;
    if (way.what == view_gesture::kind::step) {
        // A step the history no longer holds (or never did) leaves the view as it was.
        if (way.step < first_number_ || way.step - first_number_ >= history_.size()) return now;
        step_ = static_cast<std::size_t>(way.step - first_number_);
    } else if (way.what == view_gesture::kind::back) {
        // A view not yet settled goes back to the step it left; a settled one to the step before.
        if (now != history_[step_]) return history_[step_];
        if (step_ > 0) --step_;
    } else {
        // Nothing comes after a view not yet settled: it is the newest step to be.
        if (now != history_[step_]) return now;
        if (step_ + 1 < history_.size()) ++step_;
    }
    if (step_ != before || way.what == view_gesture::kind::step) say_step(false);
    return history_[step_];
}

void view_explorer::settle() {
    const std::optional<view> now = view_ ? std::optional<view>(view_->shown) : std::nullopt;
    if (now == history_[step_] || now_() - shown_since_ < settles_after) return;
    history_.resize(step_ + 1);
    history_.push_back(now);
    if (history_.size() > longest_history) {
        history_.erase(history_.begin());
        ++first_number_;
    }
    step_ = history_.size() - 1;
    say_step(true);
}

std::vector<view_explorer::history_step> view_explorer::history_news() {
    settle();
    return std::exchange(news_, {});
}

std::vector<view> view_explorer::steps_to_shown() const {
    std::vector<view> steps;
    for (std::size_t step = 0; step <= step_ && step < history_.size(); ++step)
        if (history_[step]) steps.push_back(*history_[step]);
    if (view_ && (steps.empty() || !(steps.back() == view_->shown))) steps.push_back(view_->shown);
    return steps;
}

std::unique_ptr<view_marks> view_explorer::backdrop_for(const view_marks& fresh, const screen_pixels& screen) const {
    try {
        if (view_) return std::make_unique<view_marks>(view_->frame().resampled(fresh.shown(), fresh.counted()));
        return std::make_unique<view_marks>(screen_marks(screen).resampled(fresh.shown(), fresh.counted()));
    } catch (const std::bad_alloc&) {
        return nullptr;  // the new marks alone, as they fill in
    }
}

bool view_explorer::follow(std::uint64_t points, const turn& take_turn) {
    if (!view_ || !view_->drawn.load() || view_->points == UINT64_MAX || points < view_->points + view_->points / 2 + 1)
        return false;
    return draw(view_->shown, points, nullptr, take_turn);
}

bool view_explorer::complete(const turn& take_turn) {
    if (!view_ || view_->points == UINT64_MAX) return false;
    return draw(view_->shown, UINT64_MAX, nullptr, take_turn);
}

bool view_explorer::resume(const turn& take_turn) {
    if (!view_ || !view_->cut_short) return false;
    return draw(view_->shown, view_->points, nullptr, take_turn);
}

bool view_explorer::draw_again(const turn& take_turn) {
    if (!view_) return false;
    return draw(view_->shown, view_->points, nullptr, take_turn);
}

bool view_explorer::draw(const view& next, std::uint64_t points, const screen_pixels* screen, const turn& take_turn) {
    auto drawn = std::make_unique<drawn_view>();
    drawn->shown = next;
    drawn->points = points;
    try {
        drawn->marks = make_marks_(next);
    } catch (const std::bad_alloc&) {
        return false;  // no memory for it: the picture stays as it is
    }
    if (screen) drawn->backdrop = backdrop_for(*drawn->marks, *screen);
    // The same view drawn again with more points shows what it showed until its own are in
    // (marks of the same kind: counts and lit pixels do not mix).
    if (!drawn->backdrop && view_ && view_->shown == next && view_->marks->counted() == drawn->marks->counted()) {
        try {
            drawn->backdrop = std::make_unique<view_marks>(view_->frame());
        } catch (const std::bad_alloc&) {}
    }
    if (!view_ || view_->shown != next) shown_since_ = now_();
    // The view before stays on show until this one's first frame; its drawing is abandoned,
    // and nothing here waits for it to stop.
    retire();
    view_ = std::move(drawn);
    drawn_view* const drawing = view_.get();
    // The tree itself comes sooner drawn coarse first, then fine over it.
    view_walk how{.most = drawing->points, .abandoned = &drawing->abandoned, .coarse_first = true};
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
        how.turn = [&take_turn, drawing] {
            if (take_turn()) return true;
            drawing->cut_short = true;
            return false;
        };
        walker_(*drawing->marks, how);
        drawing->drawn.store(true);
    }
    return true;
}

void view_explorer::retire() {
    if (!view_) return;
    view_->abandoned.store(true);
    retired_.push_back(std::move(view_));
}

void view_explorer::let_go() {
    std::erase_if(retired_, [](const std::unique_ptr<drawn_view>& retired) { return retired->drawn.load(); });
}

void view_explorer::give_up() {
    retire();
    for (const auto& retired : retired_) retired->abandoned.store(true);
    retired_.clear();
    history_.assign(1, std::nullopt);
    first_number_ = 0;
    step_ = 0;
    news_.clear();
}

const view* view_explorer::shown() const { return view_ ? &view_->shown : nullptr; }

bool view_explorer::filling_in() const { return view_ && !view_->shown_drawn; }

bool view_explorer::complete_on_show() const {
    return view_ && view_->shown_drawn && view_->points == UINT64_MAX && !view_->cut_short && !view_->abandoned.load();
}

std::shared_ptr<const view_marks> view_explorer::next_frame() {
    let_go();
    if (!view_ || view_->shown_drawn) return nullptr;
    // Drawn before the copy is taken: a copy taken after the drawing ended holds all of it.
    view_->shown_drawn = view_->drawn.load();
    auto frame = std::make_shared<const view_marks>(view_->frame());
    if (view_->shown_drawn) view_->held = {frame->points_held(), frame->lit_pixels()};
    return frame;
}

std::optional<view_explorer::held_points> view_explorer::held_on_show() const {
    if (!complete_on_show()) return std::nullopt;
    return view_->held;
}

std::unique_ptr<view_marks> view_explorer::marks_now() const {
    if (!view_) return nullptr;
    return std::make_unique<view_marks>(view_->marks->as_they_stand());
}

}  // namespace platform
