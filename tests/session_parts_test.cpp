// The parts of a session, each alone: looking closer (a view's drawing and its lifetime), the
// drawing's frames and pace, the stages of a run, the report queue of the port, and what the
// outputs say and keep at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/port/backend.h"
#include "platform/port/view_keys.h"
#include "platform/session/dialogue.h"
#include "platform/session/drawing.h"
#include "platform/session/outputs.h"
#include "platform/session/stages.h"
#include "platform/session/view_explorer.h"
#include "platform/view/gesture.h"
#include "tests/scratch_folder.h"
#include "tests/test_clock.h"

namespace {

using platform::view_explorer;
using platform::view_gesture;

view_gesture zoom_at(double factor) { return {view_gesture::kind::zoom, 0.4, 0.6, factor, 64, 48}; }
view_gesture pan_by(double x, double y) { return {view_gesture::kind::pan, x, y, 1, 64, 48}; }

// A walker of points that are not the tree's: it lights pixel 0, then walks in blocks, taking
// the turns it is given, until `most` blocks are walked or it is given up. What it was asked.
struct walks_seen {
    std::mutex lock;
    std::vector<std::uint64_t> most;  // of each walk, in order
    std::atomic<int> given_up{0};     // walks that stopped because they were
    std::atomic<int> running{0};
    std::atomic<int> coarse_first{0};  // walks asked for a coarse picture first (a view on show's)
};

platform::view_walker walker_for(walks_seen& seen, std::chrono::milliseconds block = std::chrono::milliseconds(1)) {
    return [&seen, block](platform::view_marks& marks, const platform::view_walk& how) {
        {
            const std::lock_guard<std::mutex> hold(seen.lock);
            seen.most.push_back(how.most);
        }
        ++seen.running;
        seen.coarse_first += how.coarse_first;
        marks.add_shared(0);
        for (std::uint64_t walked = 0; walked < std::min<std::uint64_t>(how.most, 200); ++walked) {
            if (how.given_up()) {
                ++seen.given_up;
                break;
            }
            if (how.turn && !how.turn()) break;
            std::this_thread::sleep_for(block);
        }
        --seen.running;
    };
}

const view_explorer::turn no_turns = [] { return true; };

const platform::screen_pixels blank{};

void wait_until_drawn(view_explorer& looking) {
    for (int tries = 0; tries < 2000 && looking.filling_in(); ++tries) {
        (void)looking.next_frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(view_explorer, a_storm_of_gestures_makes_one_view_and_abandons_the_one_drawn_before) {
    walks_seen seen;
    // The first view's walk goes on, whether given up or not, until the test lets it end: a
    // look that waited for it would not have come back (it would have waited out `held_for`).
    std::atomic<bool> let_end{false};
    std::atomic<int> started{0}, ended{0};
    constexpr auto held_for = std::chrono::seconds(60);
    const platform::view_walker walker = walker_for(seen);
    const platform::view_walker held = [&](platform::view_marks& marks, const platform::view_walk& how) {
        const bool first = started++ == 0;
        const auto until = std::chrono::steady_clock::now() + held_for;
        while (first && !let_end.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        walker(marks, how);
        ++ended;
    };
    {
        view_explorer looking({}, true);
        looking.set_walker(held);
        ASSERT_EQ(looking.take(std::vector{zoom_at(2)}, UINT64_MAX, blank, no_turns), view_explorer::change::new_view);
        // 500 notches in and out and a drag of 100 moves, at one poll, while the first view is
        // drawn: one view more, the first moved by the drag, and the first given up.
        std::vector<view_gesture> storm;
        for (int notch = 0; notch < 250; ++notch) {
            storm.push_back(zoom_at(1.25));
            storm.push_back(zoom_at(0.8));
        }
        for (int move = 0; move < 100; ++move) storm.push_back(pan_by(1.0 / 64, 0));
        ASSERT_EQ(looking.take(storm, UINT64_MAX, blank, no_turns), view_explorer::change::new_view);
        // Nothing waited for the first view's walk: it is still under way.
        EXPECT_EQ(ended.load(), 0);
        const platform::view first = *platform::after_gesture(std::nullopt, zoom_at(2));
        const platform::plane_rect now = looking.shown()->rect;
        const double pixel = (first.rect.x1 - first.rect.x0) / 64;
        EXPECT_NEAR(now.x0, first.rect.x0 - 100 * pixel, pixel / 1000);
        EXPECT_NEAR(now.x1 - now.x0, first.rect.x1 - first.rect.x0, pixel / 1000);
        let_end.store(true);
        for (int tries = 0; tries < 2000 && seen.given_up.load() == 0; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(seen.given_up.load(), 1);
        // The whole screen again: no view.
        EXPECT_EQ(looking.take(std::vector{view_gesture{view_gesture::kind::whole}}, UINT64_MAX, blank, no_turns),
                  view_explorer::change::screen_again);
        EXPECT_EQ(looking.shown(), nullptr);
        EXPECT_EQ(looking.next_frame(), nullptr);
    }
    // Its end gave both views up and waited for their threads, which stopped within a block.
    EXPECT_EQ(seen.running.load(), 0);
    EXPECT_EQ(ended.load(), 2);
    EXPECT_EQ(seen.most.size(), 2u);
}

TEST(view_explorer, a_view_is_handed_out_as_a_copy_of_its_marks_that_outlives_it) {
    walks_seen seen;
    std::shared_ptr<const platform::view_marks> frame;
    {
        view_explorer looking({}, true);
        looking.set_walker(walker_for(seen));
        ASSERT_EQ(looking.take(std::vector{zoom_at(2)}, UINT64_MAX, blank, no_turns), view_explorer::change::new_view);
        wait_until_drawn(looking);
        EXPECT_FALSE(looking.filling_in());
        // The frames stop once one was taken after the drawing ended: that one holds it all.
        EXPECT_EQ(looking.next_frame(), nullptr);
        ASSERT_EQ(looking.take(std::vector{pan_by(0.5, 0)}, UINT64_MAX, blank, no_turns),
                  view_explorer::change::new_view);
        // The frames as it fills in, the last taken once it was drawn.
        for (auto next = looking.next_frame(); next; next = looking.next_frame()) {
            frame = next;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_NE(frame, nullptr);
        looking.give_up();
    }
    // Kept by the display after the view and its thread have gone.
    EXPECT_TRUE(frame->lit(0));
    EXPECT_EQ(frame->shown().width, 64);
}

TEST(view_explorer, no_memory_for_a_view_leaves_the_picture_as_it_is) {
#if defined(__EMSCRIPTEN__) && !defined(__USING_EMSCRIPTEN_EXCEPTIONS__) && !defined(__USING_WASM_EXCEPTIONS__)
    GTEST_SKIP() << "the wasm build catches no exceptions: memory that runs out there ends the page's run";
#endif
    walks_seen seen;
    bool out_of_memory = false;
    view_explorer looking(
        [&](const platform::view& shown) {
            if (out_of_memory) throw std::bad_alloc();
            return std::make_unique<platform::view_marks>(shown, false);
        },
        true);
    looking.set_walker(walker_for(seen));
    // No memory for the first view: still the screen.
    out_of_memory = true;
    EXPECT_EQ(looking.take(std::vector{zoom_at(2)}, UINT64_MAX, blank, no_turns), view_explorer::change::none);
    EXPECT_EQ(looking.shown(), nullptr);
    out_of_memory = false;
    ASSERT_EQ(looking.take(std::vector{zoom_at(2)}, UINT64_MAX, blank, no_turns), view_explorer::change::new_view);
    const platform::view first = *looking.shown();
    // None for the next: the view before stays, drawn on, and the next gesture starts from it.
    out_of_memory = true;
    EXPECT_EQ(looking.take(std::vector{zoom_at(2)}, UINT64_MAX, blank, no_turns), view_explorer::change::none);
    EXPECT_EQ(*looking.shown(), first);
    wait_until_drawn(looking);
    EXPECT_EQ(seen.given_up.load(), 0);  // the view on show was drawn to its end
    out_of_memory = false;
    ASSERT_EQ(looking.take(std::vector{zoom_at(2)}, UINT64_MAX, blank, no_turns), view_explorer::change::new_view);
    EXPECT_EQ(*looking.shown(), *platform::after_gesture(first, zoom_at(2)));
}

TEST(view_explorer, a_view_made_while_drawing_follows_the_drawing_to_its_end) {
    walks_seen seen;
    view_explorer looking({}, true);
    // No view before the drawing has given its points.
    EXPECT_EQ(looking.take(std::vector{zoom_at(2)}, 1000, blank, no_turns), view_explorer::change::none);
    looking.set_walker(walker_for(seen));
    ASSERT_EQ(looking.take(std::vector{zoom_at(2)}, 1000, blank, no_turns), view_explorer::change::new_view);
    wait_until_drawn(looking);
    // Drawn and shown, but of the points so far: not complete.
    EXPECT_FALSE(looking.complete_on_show());
    // Drawn again once half as many points again have come, and not before.
    EXPECT_FALSE(looking.follow(1500, no_turns));
    EXPECT_TRUE(looking.follow(1501, no_turns));
    // Not while that drawing is under way.
    EXPECT_FALSE(looking.follow(100000, no_turns));
    wait_until_drawn(looking);
    // The drawing's end: all of the points, once.
    EXPECT_TRUE(looking.complete(no_turns));
    EXPECT_FALSE(looking.complete(no_turns));
    wait_until_drawn(looking);
    EXPECT_TRUE(looking.complete_on_show());
    EXPECT_FALSE(looking.follow(UINT64_MAX - 1, no_turns));
    const std::lock_guard<std::mutex> hold(seen.lock);
    EXPECT_EQ(seen.most, (std::vector<std::uint64_t>{1000, 1501, UINT64_MAX}));
    EXPECT_EQ(seen.coarse_first.load(), 3);  // each a view on show
}

TEST(view_explorer, on_one_thread_a_view_is_drawn_in_turns_that_a_gesture_ends) {
    walks_seen seen;
    view_explorer looking({}, false);
    looking.set_walker(walker_for(seen, std::chrono::milliseconds(0)));
    // The turns are taken between blocks, on this thread, with the frames they show; the one
    // that finds a gesture waiting ends the drawing, and returns here to be taken.
    int turns = 0, frames = 0;
    const view_explorer::turn turn = [&] {
        frames += looking.next_frame() != nullptr;
        return ++turns < 5;
    };
    ASSERT_EQ(looking.take(std::vector{zoom_at(2)}, UINT64_MAX, blank, turn), view_explorer::change::new_view);
    EXPECT_EQ(turns, 5);
    EXPECT_EQ(frames, 5);  // each turn showed the marks as they stood
    // It returned having ended: a frame of it still comes, once; cut short, it is not complete.
    EXPECT_NE(looking.next_frame(), nullptr);
    EXPECT_EQ(looking.next_frame(), nullptr);
    EXPECT_FALSE(looking.complete_on_show());
    // Nothing replaced it: drawn again, to its end this time.
    ASSERT_TRUE(looking.resume(no_turns));
    EXPECT_FALSE(looking.resume(no_turns));
    EXPECT_NE(looking.next_frame(), nullptr);
    EXPECT_TRUE(looking.complete_on_show());
    // A walk with no turns to take goes to its end, and is complete once its frame is out.
    ASSERT_EQ(looking.take(std::vector{zoom_at(2)}, UINT64_MAX, blank, no_turns), view_explorer::change::new_view);
    EXPECT_FALSE(looking.complete_on_show());
    EXPECT_NE(looking.next_frame(), nullptr);
    EXPECT_TRUE(looking.complete_on_show());
    EXPECT_EQ(seen.given_up.load(), 0);
    EXPECT_EQ(seen.running.load(), 0);
}

TEST(view_explorer, a_new_view_shows_the_picture_before_moved_and_scaled_until_its_own_marks_come) {
    // A walker that lights nothing until it is told: every frame of a new view is the picture
    // before, never blank.
    std::atomic<bool> go{false};
    const platform::view_walker slow = [&go](platform::view_marks& marks, const platform::view_walk& how) {
        while (!go.load() && !how.given_up()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!how.given_up()) marks.add_shared(0);
    };
    view_explorer looking({}, true);
    looking.set_walker(slow);
    // From the screen: its lit pixels, moved and scaled.
    platform::screen_pixels screen{};
    for (int column = 300; column < 340; ++column)
        for (int row = 100; row < 250; ++row)
            screen[static_cast<std::size_t>(row) * platform::screen_width + column] = 14;
    const view_gesture closer{view_gesture::kind::zoom, 0.5, 0.5, 1.25, 64, 48};
    ASSERT_EQ(looking.take(std::vector{closer}, UINT64_MAX, screen, no_turns), view_explorer::change::new_view);
    const auto lit_in = [](const platform::view_marks& marks) {
        int lit = 0;
        for (std::int64_t pixel = 0; pixel < 64 * 48; ++pixel) lit += marks.lit(pixel);
        return lit;
    };
    const auto first = looking.next_frame();
    ASSERT_NE(first, nullptr);
    EXPECT_GT(lit_in(*first), 50);
    // The next view, from that one: the same lit area, moved by the drag.
    ASSERT_EQ(looking.take(std::vector{pan_by(0.25, 0)}, UINT64_MAX, blank, no_turns), view_explorer::change::new_view);
    const auto moved = looking.next_frame();
    ASSERT_NE(moved, nullptr);
    EXPECT_NEAR(lit_in(*moved), lit_in(*first), lit_in(*first) / 10);
    for (int row = 0; row < 48; ++row)
        for (int column = 0; column + 16 < 64; ++column)
            if (first->lit(row * 64 + column)) {
                EXPECT_TRUE(moved->lit(row * 64 + column + 16)) << row << ", " << column;
            }
    // Once drawn, its own marks alone.
    go.store(true);
    wait_until_drawn(looking);
    const std::unique_ptr<platform::view_marks> own = looking.marks_now();
    EXPECT_EQ(lit_in(*own), 1);
}

TEST(view_explorer, the_views_stopped_at_make_a_history_that_back_and_forward_walk) {
    walks_seen seen;
    test_clock clock;
    view_explorer looking({}, true, clock.reading());
    looking.set_walker(walker_for(seen, std::chrono::milliseconds(0)));
    const auto settle = [&clock] { clock.now += view_explorer::settles_after; };
    const auto take = [&](view_gesture gesture) {
        return looking.take(std::vector{gesture}, UINT64_MAX, blank, no_turns);
    };
    const view_gesture back{view_gesture::kind::back}, forward{view_gesture::kind::forward};
    settle();
    ASSERT_EQ(take(zoom_at(2)), view_explorer::change::new_view);
    const platform::view first = *looking.shown();
    settle();
    // Zooms that pass through without stopping are no step: back from the third view is the first.
    ASSERT_EQ(take(zoom_at(2)), view_explorer::change::new_view);
    ASSERT_EQ(take(zoom_at(2)), view_explorer::change::new_view);
    const platform::view third = *looking.shown();
    settle();
    ASSERT_EQ(take(back), view_explorer::change::new_view);
    EXPECT_EQ(*looking.shown(), first);
    EXPECT_EQ(take(back), view_explorer::change::screen_again);
    EXPECT_EQ(take(back), view_explorer::change::none);  // the screen is the first step
    ASSERT_EQ(take(forward), view_explorer::change::new_view);
    EXPECT_EQ(*looking.shown(), first);
    ASSERT_EQ(take(forward), view_explorer::change::new_view);
    EXPECT_EQ(*looking.shown(), third);
    EXPECT_EQ(take(forward), view_explorer::change::none);
    // A new view from a step before drops the steps after it.
    ASSERT_EQ(take(back), view_explorer::change::new_view);
    ASSERT_EQ(take(pan_by(0.1, 0)), view_explorer::change::new_view);
    const platform::view elsewhere = *looking.shown();
    settle();
    EXPECT_EQ(take(forward), view_explorer::change::none);
    ASSERT_EQ(take(back), view_explorer::change::new_view);
    EXPECT_EQ(*looking.shown(), first);
    // Each step made and walked to is said once, in turn, by its number, for a display with a
    // history of its own; a walk that stays at its step (back from the screen) says nothing.
    using step = view_explorer::history_step;
    const std::optional<platform::view> screen;
    EXPECT_EQ(looking.history_news(), (std::vector<step>{{first, 1, true},
                                                         {third, 2, true},
                                                         {first, 1, false},
                                                         {screen, 0, false},
                                                         {first, 1, false},
                                                         {third, 2, false},
                                                         {first, 1, false},
                                                         {elsewhere, 2, true},
                                                         {first, 1, false}}));
    EXPECT_TRUE(looking.history_news().empty());
    // A step asked for by its number (where a browser's Back went): that step, said though it
    // is where the history is; a number it does not hold leaves the view as it was.
    const auto to_step = [&](std::uint64_t number) {
        view_gesture gesture{view_gesture::kind::step};
        gesture.step = number;
        return take(gesture);
    };
    ASSERT_EQ(to_step(2), view_explorer::change::new_view);
    EXPECT_EQ(*looking.shown(), elsewhere);
    EXPECT_EQ(to_step(0), view_explorer::change::screen_again);
    EXPECT_EQ(to_step(0), view_explorer::change::none);
    EXPECT_EQ(to_step(3), view_explorer::change::none);
    EXPECT_EQ(looking.history_news(),
              (std::vector<step>{{elsewhere, 2, false}, {screen, 0, false}, {screen, 0, false}}));
    // A view not yet settled that the browser leaves for a step is no step.
    ASSERT_EQ(take(zoom_at(2)), view_explorer::change::new_view);
    ASSERT_EQ(take(zoom_at(2)), view_explorer::change::new_view);
    ASSERT_EQ(to_step(1), view_explorer::change::new_view);
    EXPECT_EQ(*looking.shown(), first);
    settle();
    EXPECT_EQ(looking.history_news(), (std::vector<step>{{first, 1, false}}));
}

TEST(screen_dialogue, a_reply_is_fed_key_by_key_and_its_cursor_blinks_on_the_clock) {
    using platform::key_kind;
    using fed = platform::screen_dialogue::fed;
    test_clock clock;
    platform::screen_pixels screen{};
    platform::screen_dialogue dialogue(screen, clock.reading());
    const auto cursor_shown = [&](bool keyboard = true) { return &dialogue.shown(screen, keyboard) != &screen; };
    // No reply open: a key is not taken, and waits.
    EXPECT_EQ(dialogue.feed({key_kind::text, '1'}), fed::not_taken);
    EXPECT_FALSE(cursor_shown());
    dialogue.write("Colour? ");
    dialogue.begin_reply();
    EXPECT_TRUE(cursor_shown());
    EXPECT_FALSE(cursor_shown(false));  // the display has not the keyboard: no cursor
    // The blink: on for its time, off for as long, on again.
    clock.now += platform::screen_dialogue::cursor_blink - std::chrono::milliseconds(1);
    EXPECT_FALSE(dialogue.blink());
    clock.now += std::chrono::milliseconds(1);
    EXPECT_TRUE(dialogue.blink());
    EXPECT_FALSE(cursor_shown());
    EXPECT_EQ(dialogue.next_blink(), clock.now + platform::screen_dialogue::cursor_blink);
    // A key shows it at once, and the blink starts again from there.
    clock.now += std::chrono::milliseconds(100);
    const struct {
        platform::key_event key;
        fed what;
    } keys[] = {
        {{key_kind::text, '1'}, fed::edited},    {{key_kind::text, '3'}, fed::edited},
        {{key_kind::backspace, 8}, fed::edited}, {{key_kind::other, 0}, fed::ignored},
        {{key_kind::text, '4'}, fed::edited},    {{key_kind::enter, 13}, fed::closed},
        {{key_kind::text, '9'}, fed::not_taken},  // typed after the closing key: for the next reply
    };
    for (const auto& each : keys) {
        EXPECT_EQ(dialogue.feed(each.key), each.what) << each.key.code;
        EXPECT_EQ(dialogue.reply_complete(), each.what == fed::closed || each.what == fed::not_taken) << each.key.code;
        if (each.what == fed::edited) {
            EXPECT_TRUE(cursor_shown()) << each.key.code;
        }
    }
    EXPECT_EQ(dialogue.next_blink(), clock.now + platform::screen_dialogue::cursor_blink);
    EXPECT_TRUE(dialogue.reply_complete());
    EXPECT_EQ(dialogue.end_reply(), "14\n");
    EXPECT_FALSE(cursor_shown());
    clock.now += platform::screen_dialogue::cursor_blink;
    EXPECT_FALSE(dialogue.blink());  // no reply, no cursor
    // A reply the run ended before its closing key gives nothing.
    dialogue.begin_reply();
    EXPECT_EQ(dialogue.feed({key_kind::text, '7'}), fed::edited);
    EXPECT_EQ(dialogue.end_reply(), "");
}

TEST(view_keys, in_a_view_the_keys_that_look_are_gestures_and_the_rest_stay_keys) {
    using platform::arrow_key;
    using platform::key_event;
    using platform::key_kind;
    struct row {
        key_event key;
        std::optional<view_gesture::kind> gesture;
        double factor, x, y;
    };
    const std::vector<row> table = {
        {{key_kind::text, '+'}, view_gesture::kind::zoom, 1.25, 0.5, 0.5},
        {{key_kind::text, '='}, view_gesture::kind::zoom, 1.25, 0.5, 0.5},
        {{key_kind::text, '-'}, view_gesture::kind::zoom, 0.8, 0.5, 0.5},
        {{key_kind::other, 0, arrow_key::left}, view_gesture::kind::pan, 1, 0.1, 0},
        {{key_kind::other, 0, arrow_key::right}, view_gesture::kind::pan, 1, -0.1, 0},
        {{key_kind::other, 0, arrow_key::up}, view_gesture::kind::pan, 1, 0, 0.1},
        {{key_kind::other, 0, arrow_key::down}, view_gesture::kind::pan, 1, 0, -0.1},
        {{key_kind::backspace, 8}, view_gesture::kind::back, 1, 0, 0},
        {{key_kind::escape, 27}, view_gesture::kind::whole, 1, 0, 0},
        {{key_kind::text, 'q'}, std::nullopt, 0, 0, 0},
        {{key_kind::text, ' '}, std::nullopt, 0, 0, 0},
        {{key_kind::enter, 13}, std::nullopt, 0, 0, 0},
        {{key_kind::other, 0}, std::nullopt, 0, 0, 0},
    };
    for (const row& each : table) {
        const std::optional<view_gesture> got = platform::view_key(each.key, 800, 600);
        ASSERT_EQ(got.has_value(), each.gesture.has_value()) << each.key.code;
        if (!got) continue;
        EXPECT_EQ(got->what, *each.gesture) << each.key.code;
        EXPECT_EQ(got->width, 800);
        if (got->what == view_gesture::kind::zoom) {
            EXPECT_DOUBLE_EQ(got->factor, each.factor);
            EXPECT_DOUBLE_EQ(got->x, each.x);
            EXPECT_DOUBLE_EQ(got->y, each.y);
        } else if (got->what == view_gesture::kind::pan) {
            EXPECT_DOUBLE_EQ(got->x, each.x);
            EXPECT_DOUBLE_EQ(got->y, each.y);
        }
    }
}

TEST(view_keys, the_wheel_zooms_by_its_delta_a_notch_a_step_and_part_of_one_that_part) {
    struct row {
        double delta_y;
        int delta_mode;
        double notches;
    };
    const std::vector<row> table = {
        {-100, 0, 1},   // a mouse's notch, in pixels: closer
        {100, 0, -1},   // and back
        {-4, 0, 0.04},  // a trackpad's small step
        {-1, 1, 1},     // a line
        {3, 1, -3},     // three lines
        {-1, 2, 1},     // a page
    };
    for (const row& each : table) {
        EXPECT_DOUBLE_EQ(platform::browser_wheel_notches(each.delta_y, each.delta_mode), each.notches)
            << each.delta_y << " " << each.delta_mode;
        const auto zoom = platform::wheel_zoom(each.notches, 0.25, 0.75, 800, 600);
        ASSERT_TRUE(zoom);
        EXPECT_EQ(zoom->what, view_gesture::kind::zoom);
        EXPECT_NEAR(zoom->factor, std::pow(1.25, each.notches), 1e-12);
        EXPECT_EQ(zoom->x, 0.25);
        EXPECT_EQ(zoom->y, 0.75);
        EXPECT_EQ(zoom->width, 800);
    }
    EXPECT_FALSE(platform::wheel_zoom(0, 0.5, 0.5, 800, 600));
    EXPECT_FALSE(platform::wheel_zoom(std::nan(""), 0.5, 0.5, 800, 600));
}

TEST(gesture, a_pinch_zooms_as_the_fingers_part_and_keeps_the_point_between_them_under_them) {
    using platform::area_point;
    struct row {
        area_point before, now, other;
        double factor, x, y, pan_x, pan_y;
    };
    const std::vector<row> table = {
        // Twice as far apart about a still middle: twice as close about it.
        {{0.45, 0.5}, {0.35, 0.5}, {0.55, 0.5}, 2, 0.5, 0.5, -0.05, 0},
        // Together again, half as far apart.
        {{0.3, 0.5}, {0.5, 0.5}, {0.7, 0.5}, 0.5, 0.5, 0.5, 0.1, 0},
        // Apart as far as before, moved down: a pan of the middle's move.
        {{0.4, 0.4}, {0.6, 0.4}, {0.5, 0.5}, 1, 0.45, 0.45, 0.1, 0},
    };
    for (const row& each : table) {
        const auto pinch = platform::pinch_step(each.before, each.now, each.other, 640, 480);
        ASSERT_TRUE(pinch);
        EXPECT_EQ(pinch->what, view_gesture::kind::zoom);
        EXPECT_NEAR(pinch->factor, each.factor, 1e-12);
        EXPECT_NEAR(pinch->x, each.x, 1e-12);
        EXPECT_NEAR(pinch->y, each.y, 1e-12);
        EXPECT_NEAR(pinch->pan_x, each.pan_x, 1e-12);
        EXPECT_NEAR(pinch->pan_y, each.pan_y, 1e-12);
        EXPECT_EQ(pinch->height, 480);
    }
    // Fingers at one place ask for nothing.
    EXPECT_FALSE(platform::pinch_step({0.5, 0.5}, {0.6, 0.5}, {0.5, 0.5}, 640, 480));
}

// The report queue of the port: in the order the reports came, a drag's moves one pan, one
// failure waiting at a time.
class reporting_backend final : public platform::backend {
public:
    void report_all() {
        report_gesture(pan_by(0.01, 0));
        report_gesture(pan_by(0.02, 0.5));
        report_note("saved");
        report_gesture(pan_by(0.25, 0));
        report_key({platform::key_kind::text, 'k'});  // a key between two moves keeps them apart
        report_gesture(pan_by(0.25, 0));
        report_gesture({view_gesture::kind::pan, 0.25, 0, 1, 32, 24});  // another picture size
        report_failure(std::string("the terminal has gone"));
        report_failure(std::string("the terminal has gone again"));
        request_snapshot();
        report_look(platform::screen_look::crt);
        request_close();
    }
    // A trackpad's small deltas, one report each, as a page forwards its wheel events.
    void report_wheel(double delta_y, int events) {
        for (int n = 0; n < events; ++n)
            if (const auto zoom = platform::wheel_zoom(platform::browser_wheel_notches(delta_y, 0), 0.5, 0.5, 640, 480))
                report_gesture(*zoom);
    }
};

TEST(backend, reports_come_in_order_with_a_drags_moves_added_up) {
    using namespace platform;
    reporting_backend shown;
    shown.report_all();
    ASSERT_TRUE(shown.reports_waiting());
    const std::vector<backend_report> reports = shown.take_reports();
    EXPECT_FALSE(shown.reports_waiting());
    const auto kind_of = [](const backend_report& report) { return report.index(); };
    std::vector<std::size_t> kinds;
    for (const auto& report : reports) kinds.push_back(kind_of(report));
    EXPECT_EQ(kinds, (std::vector{kind_of(gesture_reported{}), kind_of(note_reported{}), kind_of(gesture_reported{}),
                                  kind_of(key_pressed{}), kind_of(gesture_reported{}), kind_of(gesture_reported{}),
                                  kind_of(failure_reported{}), kind_of(snapshot_requested{}), kind_of(look_switched{}),
                                  kind_of(close_requested{})}));
    ASSERT_EQ(reports.size(), 10u);
    EXPECT_DOUBLE_EQ(std::get<gesture_reported>(reports[0]).gesture.x, 0.03);
    EXPECT_DOUBLE_EQ(std::get<gesture_reported>(reports[0]).gesture.y, 0.5);
    EXPECT_EQ(std::get<note_reported>(reports[1]).text, "saved");
    EXPECT_DOUBLE_EQ(std::get<gesture_reported>(reports[2]).gesture.x, 0.25);
    EXPECT_EQ(std::get<key_pressed>(reports[3]).key.code, 'k');
    EXPECT_DOUBLE_EQ(std::get<gesture_reported>(reports[4]).gesture.x, 0.25);
    EXPECT_EQ(std::get<gesture_reported>(reports[5]).gesture.width, 32);
    EXPECT_EQ(std::get<failure_reported>(reports[6]).why, "the terminal has gone");
    EXPECT_EQ(std::get<look_switched>(reports[8]).look, screen_look::crt);
}

TEST(backend, thirty_small_wheel_deltas_are_one_zoom_of_what_they_add_up_to) {
    reporting_backend shown;
    shown.report_wheel(-4, 30);  // 120 pixels: a notch and a fifth
    const std::vector<platform::backend_report> reports = shown.take_reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NEAR(std::get<platform::gesture_reported>(reports[0]).gesture.factor, std::pow(1.25, 1.2), 1e-9);
}

TEST(run_stages, each_stage_is_new_once_and_a_failure_is_said_once) {
    platform::run_stages run;
    EXPECT_TRUE(run.enter(platform::stage::dialogue));
    EXPECT_FALSE(run.enter(platform::stage::dialogue));
    EXPECT_TRUE(run.enter(platform::stage::drawing));
    EXPECT_TRUE(run.at(platform::stage::drawing));
    EXPECT_FALSE(run.ending());
    EXPECT_TRUE(run.fail());
    EXPECT_FALSE(run.fail());
    EXPECT_TRUE(run.ending());
    EXPECT_TRUE(run.failed());
    // The first reply of a dialogue after the first, and only that one.
    platform::run_stages again;
    EXPECT_FALSE(again.first_reply_again());
    again.start_again();
    EXPECT_TRUE(again.first_reply_again());
    EXPECT_FALSE(again.first_reply_again());
}

TEST(drawing_course, a_paced_drawing_says_how_long_to_wait_and_its_progress) {
    test_clock clock;
    platform::drawing paced({1000, false}, std::nullopt, clock.reading());
    EXPECT_FALSE(paced.records());
    paced.begin(1000);
    const platform::screen_pixels screen{};
    // 500 of 1000 a second are due half a second after the start, less the time gone by.
    EXPECT_EQ(paced.after_part(screen, 500), std::chrono::milliseconds(500));
    clock.now += std::chrono::milliseconds(120);
    EXPECT_EQ(paced.after_part(screen, 500), std::chrono::milliseconds(380));
    clock.now += std::chrono::milliseconds(600);
    EXPECT_EQ(paced.after_part(screen, 500), std::chrono::milliseconds(0));
    // Behind its pace: straight on.
    platform::drawing unpaced({0, true}, std::nullopt);
    unpaced.begin(1000);
    EXPECT_EQ(unpaced.after_part(screen, 500), std::chrono::milliseconds(0));
    paced.progress(250, 1000);
    EXPECT_EQ(paced.percent(), 25u);
    EXPECT_EQ(paced.points_drawn(), 250u);
    paced.forget_percent();
    EXPECT_FALSE(paced.percent());
}

TEST(outputs, a_failed_run_saves_nothing_and_a_complete_one_its_picture) {
    const scratch_folder scratch("outputs");
    const std::string saved = scratch / "tree.png";
    const platform::screen_pixels screen{};
    const platform::view_walker no_points;
    for (const bool failed : {true, false}) {
        platform::outputs kept({0, saved, std::nullopt, std::nullopt, {}, {}, {}});
        EXPECT_EQ(kept.finish({failed, true, false}, {screen, 15, no_points, {}, {}}), !failed);
        EXPECT_EQ(std::filesystem::exists(saved), !failed) << failed;
    }
    // Ended before its picture was complete: nothing written, and no failure of its own.
    std::filesystem::remove(saved);
    platform::outputs early({0, saved, std::nullopt, std::nullopt, {}, {}, {}});
    EXPECT_TRUE(early.finish({false, false, false}, {screen, 15, no_points, {}, {}}));
    EXPECT_FALSE(std::filesystem::exists(saved));
}

TEST(outputs, a_poster_of_the_tree_itself_tells_its_share_drawn_then_its_rows_up_to_the_total) {
    // The tree itself is drawn by its samples, whatever the run's count: its share done goes to
    // the progress as a walk's points do, then the rows, never back, to the total.
    const scratch_folder scratch("outputs");
    const platform::view poster{{-0.3, -0.05, 0.3, 0.4}, 64, 48};
    const platform::view_walker tree_itself = [](platform::view_marks& marks, const platform::view_walk& how) {
        for (std::uint64_t band = 1; band <= 4; ++band) {
            marks.add_shared(static_cast<std::int64_t>(band));
            how.drawn(band, 4);
        }
    };
    platform::picture_recipe recipe;
    recipe.count = 1000;
    recipe.attractor = true;
    std::vector<std::uint64_t> told;
    std::uint64_t total = 0;
    platform::outputs kept({0, scratch / "poster.png", std::nullopt, poster, {}, {}});
    const platform::screen_pixels screen{};
    EXPECT_TRUE(kept.finish({false, true, false},
                            {screen, 15, tree_itself, {}, recipe, [&](std::uint64_t done, std::uint64_t of) {
                                 told.push_back(done);
                                 total = of;
                             }}));
    const std::uint64_t pixels = 64 * 48;
    EXPECT_EQ(total, pixels + 2 * pixels);  // its rows take about twice its drawing's time
    ASSERT_GE(told.size(), 5u);
    EXPECT_EQ(std::vector<std::uint64_t>(told.begin(), told.begin() + 4),
              (std::vector<std::uint64_t>{pixels / 4, pixels / 2, pixels * 3 / 4, pixels}));
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.back(), total);
}

}  // namespace
