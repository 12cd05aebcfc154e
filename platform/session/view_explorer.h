#pragma once
// Exploring views: the view shown in place of the screen, made from the gestures a backend
// reports (view/gesture.h) and drawn from the run's own points (the walker the drawing gave) on
// a thread of its own, so that the display goes on answering; where no thread can be started,
// on this one, in turns. It owns each view's drawing and its lifetime: a new view abandons
// the drawing of the one before, nothing waits for it, and a view given up is let go once its
// thread has ended. What the display is handed is a copy of the marks as they stood; while a
// new view fills in, the picture before (the view before, or the screen) moved and scaled to
// it shows where the new marks have not come yet. The views the user stopped at make a
// history, which back and forward walk; each step has a number of its own, by which a display
// with a history of its own (a page's) names the step its user went to.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/screen/screen.h"
#include "platform/session/clock.h"
#include "platform/system/cores.h"
#include "platform/view/gesture.h"
#include "platform/view/view.h"

namespace platform {

class view_explorer {
public:
    // How the marks of a view are made (tests make them run out of memory).
    using marks_maker = std::function<std::unique_ptr<view_marks>(const view&)>;
    // The display's turn while a view is drawn on this thread: false ends that drawing.
    using turn = std::function<bool()>;

    // `own_threads`: views drawn on threads of their own (false: on this one, in turns), where
    // this build can start them; `now`: the time the history goes by.
    explicit view_explorer(marks_maker make_marks = {}, bool own_threads = threads_can_start(),
                           clock_reading now = steady_clock_reading());
    // Gives every view up, and waits for their threads, which stop within a short block.
    ~view_explorer();
    view_explorer(const view_explorer&) = delete;
    view_explorer& operator=(const view_explorer&) = delete;

    // The run's points, from the drawing; a view can be made once there are some.
    void set_walker(view_walker walk) { walker_ = std::move(walk); }
    const view_walker& walker() const { return walker_; }

    enum class change { none, new_view, screen_again };
    // However many gestures came since the last poll, they make one view, of the first `points`
    // of the run's (UINT64_MAX: all of them), no narrower than `narrowest` across; `screen` is
    // what shows where no view does. No memory for its marks: the picture stays as it is (none).
    change take(std::span<const view_gesture> gestures, std::uint64_t points, const screen_pixels& screen,
                const turn& take_turn, double narrowest = narrowest_view);
    // The drawing has `points` now: a view made while drawing follows it, drawn again once its
    // drawing is done and half as many points again have come. Whether it was.
    bool follow(std::uint64_t points, const turn& take_turn);
    // The drawing is done: a view made while drawing takes all of its points. Whether it did.
    bool complete(const turn& take_turn);
    // A view drawn on this thread whose drawing a turn ended (something came for the display:
    // a key, a note) and that no new view has replaced: drawn again. Whether it was.
    bool resume(const turn& take_turn);
    // The view shown drawn again from the start, in marks made anew (its shading switched).
    // Whether it was.
    bool draw_again(const turn& take_turn);
    // The screen again, and no view (a new dialogue, the end).
    void give_up();

    // The view shown, if any.
    const view* shown() const;
    // Whether the view shown is still being drawn, or drawn but not yet shown whole: its frames
    // are still to come.
    bool filling_in() const;
    // Whether the view shown is complete: drawn to its end with all of the run's points (the
    // drawing done), and its last frame handed out. Said in the title, so that a user (and a
    // test) knows the picture is final.
    bool complete_on_show() const;
    // What the view shown holds once it is complete on show, for the title: how many of the
    // walked points fell in it, and how many of its pixels they lit. Nothing before.
    struct held_points {
        std::uint64_t points = 0, lit_pixels = 0;
    };
    std::optional<held_points> held_on_show() const;
    // A frame of the view shown: its marks as they stand now, to hand to the display. Nothing
    // where there is no view, or the view has been shown whole since it was drawn.
    std::shared_ptr<const view_marks> next_frame();
    // The marks of the view shown as they stand, for a picture of it (F12); nothing without one.
    std::unique_ptr<view_marks> marks_now() const;

    // How long a view is on show before it is a step of the history.
    static constexpr std::chrono::milliseconds settles_after{500};
    // A step of the history as a display whose history is its own follows it: its view
    // (nothing: the screen), its number, and whether it was made (the steps after it dropped)
    // or walked to.
    struct history_step {
        std::optional<view> shown;
        std::uint64_t number = 0;
        bool made = false;
        bool operator==(const history_step&) const = default;
    };
    // The steps made and walked to since this was asked, in turn, each said once.
    std::vector<history_step> history_news();
    // The views of the history up to the one shown, oldest first (the screen's steps left out),
    // and the view shown last where it is not yet a step: the way the user came to it.
    std::vector<view> steps_to_shown() const;

private:
    struct drawn_view;
    // `screen`: where the picture before is the screen (nothing: the view shown, or none).
    bool draw(const view& next, std::uint64_t points, const screen_pixels* screen, const turn& take_turn);
    // The picture shown now, moved and scaled to marks like `fresh` (nothing where memory is short).
    std::unique_ptr<view_marks> backdrop_for(const view_marks& fresh, const screen_pixels& screen) const;
    // The view shown becomes a step of the history once it has been on show long enough.
    void settle();
    std::optional<view> walked(const std::optional<view>& now, const view_gesture& way);
    void say_step(bool made) { news_.push_back({history_[step_], first_number_ + step_, made}); }
    void retire();
    void let_go();

    marks_maker make_marks_;
    const bool own_threads_;
    const clock_reading now_;
    view_walker walker_;
    std::unique_ptr<drawn_view> view_;
    std::vector<std::unique_ptr<drawn_view>> retired_;  // given up, until their threads end

    // The history: the settled views (nothing: the screen), the number of its first (its oldest
    // go once it is long), the step shown or last left, and since when what is shown has been.
    std::vector<std::optional<view>> history_{std::nullopt};
    std::uint64_t first_number_ = 0;
    std::size_t step_ = 0;
    clock_time shown_since_;
    std::vector<history_step> news_;  // until said
};

}  // namespace platform
