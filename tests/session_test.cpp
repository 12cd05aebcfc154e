// The session: the order in which it calls a backend, the dialogue on the screen with its
// keyboard buffer, and how a run ends early.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "platform/port/backend.h"
#include "platform/screen/keys.h"
#include "platform/services/console.h"
#include "platform/services/graphics.h"
#include "platform/session/session.h"
#include "platform/view/gesture.h"
#include "tests/png_read.h"
#include "tests/scratch_folder.h"
#include "tests/test_clock.h"
#if FRACTAL_TREE_HAS_VIDEO
#include "tests/video_read.h"
#endif

namespace {

using platform::key_event;
using platform::key_kind;
using platform::stage;

key_event text(char c) { return {key_kind::text, static_cast<unsigned char>(c)}; }
const key_event enter{key_kind::enter, 13}, backspace{key_kind::backspace, 8}, escape{key_kind::escape, 27};
const key_event arrow{key_kind::other, 0};

// What a backend was told, and a script of what it answers: the reply bytes of a text console,
// or for an on-screen one the keys pressed, a group of them at each wait for events (once that
// script has run out, the window is closed).
struct script {
    bool as_text = false;
    std::string input;
    std::vector<std::vector<key_event>> keys;
    bool keyboard = true;  // whether the keys typed come to this display (has_keyboard)
};

struct told {
    std::vector<stage> stages;
    std::vector<std::string> titles;
    std::vector<platform::row_band> presented;
    std::vector<bool> second_reply_cell_lit;  // at each present: the cell after a one-character first reply
};

class scripted_backend final : public platform::backend {
public:
    scripted_backend(script answers, told& log, test_clock& clock)
        : script_(std::move(answers)), log_(log), clock_(clock) {}

    void stage_changed(stage now) override { log_.stages.push_back(now); }
    void show_title(std::string_view title) override { log_.titles.emplace_back(title); }
    bool keeps_dialogue_as_text() const override { return script_.as_text; }
    int next_reply_byte() override {
        return read_ < script_.input.size() ? static_cast<unsigned char>(script_.input[read_++]) : -1;
    }
    int read_key(int pending) override { return pending >= 0 ? pending : next_reply_byte(); }
    bool has_keyboard() const override { return script_.keyboard; }
    void present(const platform::screen_frame& frame) override {
        const platform::screen_pixels& shown = frame.shown;
        log_.presented.push_back(frame.changed);
        // The first prompt is 40 characters, 8 x 14 pixels each, and the reply one more.
        bool lit = false;
        for (int row = 0; row < 14; ++row)
            for (int column = 41 * 8; column < 42 * 8; ++column)
                lit = lit || shown[row * platform::screen_width + column] != 0;
        log_.second_reply_cell_lit.push_back(lit);
    }
    // A wait in which nothing comes lasts as long as it may.
    void wait_for_events(std::chrono::milliseconds longest) override {
        if (script_.as_text) return;  // a text console's keys come with its input
        if (group_ == script_.keys.size()) return request_close();
        const std::vector<key_event>& keys = script_.keys[group_++];
        if (keys.empty()) clock_.now += longest;
        for (const key_event& key : keys) report_key(key);
    }

private:
    script script_;
    told& log_;
    test_clock& clock_;
    std::size_t read_ = 0, group_ = 0;
};

// The whole program's run, as main runs it, over a session with the scripted backend: the
// replies of each picture, and the exit status.
struct whole_run {
    std::vector<app::replies> pictures;
    int exit_status = -1;
};
whole_run run_through(script answers, told& log, platform::session_settings settings = {}) {
    test_clock clock;
    const platform::session run(std::make_unique<scripted_backend>(std::move(answers), log, clock), std::move(settings),
                                {}, clock.reading());
    whole_run result;
    result.exit_status = app::run_pictures(&result.pictures);
    return result;
}

TEST(session, tells_the_backend_each_stage_once_in_the_order_of_the_run) {
    // clang-format off
    const struct {
        std::string input;
        bool again;
        std::vector<stage> stages;
    } cases[] = {
        {"14\n1000\nq", false, {stage::dialogue, stage::drawing, stage::waiting_for_key, stage::ended}},
        // With --again, until the input ends at the first reply of a dialogue.
        {"14\n10\nq9\n20\nq", true,
         {stage::dialogue, stage::drawing, stage::waiting_for_key, stage::dialogue, stage::drawing, stage::waiting_for_key,
          stage::dialogue, stage::ended}},
    };
    // clang-format on
    for (const auto& c : cases) {
        told log;
        platform::session_settings settings;
        settings.again = c.again;
        const whole_run result = run_through({true, c.input, {}}, log, settings);
        EXPECT_EQ(log.stages, c.stages) << c.input;
        EXPECT_EQ(result.exit_status, 0);
    }
}

TEST(session, the_title_follows_the_stage_and_says_the_share_of_a_long_drawing) {
    told log;
    run_through({true, "14\n3000000\nq", {}}, log);
    ASSERT_GE(log.titles.size(), 3u);
    EXPECT_EQ(log.titles.front(), "fractal-tree");
    EXPECT_EQ(log.titles.back(), "fractal-tree - done: a key ends the run");
    for (std::size_t n = 1; n + 1 < log.titles.size(); ++n)
        EXPECT_NE(log.titles[n].find("% drawn"), std::string::npos) << log.titles[n];
    // Only a change of the text reaches the backend.
    for (std::size_t n = 1; n < log.titles.size(); ++n) EXPECT_NE(log.titles[n], log.titles[n - 1]);
}

TEST(session, replies_typed_on_the_screen_are_edited_as_on_the_pc) {
    // clang-format off
    const struct {
        const char* what;
        std::vector<std::vector<key_event>> keys;
        std::int64_t colour, count;
    } cases[] = {
        {"typed", {{text('1'), text('4')}, {enter}, {text('2'), text('0')}, {enter}, {text('q')}}, 14, 20},
        {"backspace takes back one", {{text('1'), text('3'), backspace, text('4'), enter}, {text('9'), enter}, {text('q')}}, 14, 9},
        {"Esc takes back the reply", {{text('1'), text('2'), text('3'), escape}, {text('5'), enter, text('7'), enter}, {text('q')}}, 5, 7},
        {"keys without a character are none of it", {{arrow, text('3'), arrow, enter}, {text('8'), enter}, {arrow}}, 3, 8},
    };
    // clang-format on
    for (const auto& c : cases) {
        told log;
        const whole_run result = run_through({false, "", c.keys}, log);
        ASSERT_EQ(result.pictures.size(), 1u) << c.what;
        EXPECT_EQ(result.pictures[0].colour, c.colour) << c.what;
        EXPECT_EQ(result.pictures[0].count, c.count) << c.what;
        EXPECT_EQ(log.stages.back(), stage::ended) << c.what;
        EXPECT_EQ(result.exit_status, 0) << c.what;
    }
}

TEST(session, keys_typed_after_the_closing_key_go_to_the_next_reply) {
    platform::session_settings again;
    again.again = true;
    told log;
    // The closing key and the next picture's replies all come in one go, as a keyboard buffer
    // holds what is typed ahead.
    const whole_run result = run_through(
        {false,
         "",
         {{text('2'), enter, text('5'), enter}, {text('x'), text('6'), enter, text('9'), enter}, {text('y')}}},
        log, again);
    ASSERT_EQ(result.pictures.size(), 3u);  // the third is closed at its first prompt
    EXPECT_EQ(result.pictures[0].colour, 2);
    EXPECT_EQ(result.pictures[0].count, 5);
    EXPECT_EQ(result.pictures[1].colour, 6);
    EXPECT_EQ(result.pictures[1].count, 9);
}

TEST(session, the_cursor_shows_only_while_the_display_has_the_keyboard) {
    for (const bool keyboard : {true, false}) {
        told log;
        script answers{false, "", {{text('7')}, {}, {enter}, {text('1'), enter}, {text('q')}}};
        answers.keyboard = keyboard;
        run_through(answers, log);
        // The cursor stands after the "7" once it is typed, until Enter.
        const bool seen = std::find(log.second_reply_cell_lit.begin(), log.second_reply_cell_lit.end(), true) !=
                          log.second_reply_cell_lit.end();
        EXPECT_EQ(seen, keyboard) << (keyboard ? "with" : "without") << " the keyboard";
    }
}

TEST(session, the_screen_is_presented_by_the_rows_that_changed) {
    told log;
    run_through({false, "", {{text('7'), enter}, {text('1'), enter}, {text('q')}}}, log);
    ASSERT_FALSE(log.presented.empty());
    const auto presented = [&](int first, int end) {
        return std::any_of(log.presented.begin(), log.presented.end(),
                           [&](const platform::row_band& band) { return band.first == first && band.end == end; });
    };
    // The first prompt comes on the screen the mode switch has cleared, which is shown whole;
    // typing and the cursor's blinking then change one text row at a time: the first reply's,
    // then the second's.
    EXPECT_EQ(log.presented.front().first, 0);
    EXPECT_EQ(log.presented.front().end, platform::screen_height);
    EXPECT_TRUE(presented(0, 14));
    EXPECT_TRUE(presented(14, 28));
    // The picture, once drawn, is shown whole before the key is waited for.
    EXPECT_EQ(log.presented.back().first, 0);
    EXPECT_EQ(log.presented.back().end, platform::screen_height);
}

TEST(session, a_close_request_ends_the_run_where_it_is_and_saves_nothing) {
    scratch_folder scratch{"closed"};
    const std::string saved = scratch / "tree.png";
    const struct {
        const char* when;
        std::vector<std::vector<key_event>> keys;
        bool complete;
    } cases[] = {
        {"at the first prompt", {}, false},
        {"at the second prompt", {{text('4'), enter}}, false},
        {"at the key", {{text('4'), enter}, {text('9'), enter}}, true},
    };
    for (const auto& c : cases) {
        told log;
        platform::session_settings settings;
        settings.save_path = saved;
        test_clock clock;
        platform::session run(std::make_unique<scripted_backend>(script{false, "", c.keys}, log, clock), settings, {},
                              clock.reading());
        app::one_picture();
        EXPECT_TRUE(run.ending()) << c.when;
        EXPECT_EQ(run.key_was_asked(), c.complete) << c.when;
        EXPECT_FALSE(run.next_picture()) << c.when;
        // Nothing after the close reaches the backend but the end.
        const std::vector<stage> before_end = log.stages;
        EXPECT_EQ(run.finish(), 0) << c.when;
        EXPECT_EQ(log.stages.size(), before_end.size() + 1) << c.when;
        EXPECT_EQ(log.stages.back(), stage::ended) << c.when;
        // A complete picture is saved; a prompt is not.
        EXPECT_EQ(names_in(scratch.path()).size(), c.complete ? 1u : 0u) << c.when;
        std::remove(saved.c_str());
    }
}

// A text console whose waits pass on the test's clock, each as long as it is asked.
class waiting_backend final : public platform::backend {
public:
    waiting_backend(std::string input, test_clock& clock, std::chrono::milliseconds& waited)
        : input_(std::move(input)), clock_(clock), waited_(waited) {}

    bool keeps_dialogue_as_text() const override { return true; }
    int next_reply_byte() override { return read_ < input_.size() ? static_cast<unsigned char>(input_[read_++]) : -1; }
    int read_key(int pending) override { return pending >= 0 ? pending : next_reply_byte(); }
    void wait_for_events(std::chrono::milliseconds longest) override {
        clock_.now += longest;
        waited_ += longest;
    }

private:
    std::string input_;
    test_clock& clock_;
    std::chrono::milliseconds& waited_;
    std::size_t read_ = 0;
};

TEST(session, a_paced_drawing_waits_out_its_time_on_the_sessions_clock) {
    // 1000 iterations at 1000 a second: a second of waits, however fast the machine draws.
    test_clock clock;
    std::chrono::milliseconds waited{0};
    platform::session_settings paced;
    paced.plan.rate = 1000;
    const platform::session run(std::make_unique<waiting_backend>("14\n1000\nq", clock, waited), paced, {},
                                clock.reading());
    std::vector<app::replies> pictures;
    EXPECT_EQ(app::run_pictures(&pictures), 0);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(waited, std::chrono::milliseconds(1000));
}

// A display that the mouse looks closer on: at each wait for events, the keys and gestures of
// the script's next step (a step with neither waits as long as it is asked, on the test's
// clock); what it was given to show. Once the script has run out, the window is closed.
struct look_step {
    std::vector<key_event> keys;
    std::vector<platform::view_gesture> gestures;
    std::optional<bool> shade = {};      // views shaded, or lit and unlit
    std::optional<bool> attractor = {};  // views of the tree itself, or of the run's points
    std::optional<std::shared_ptr<const platform::tone_palette>> palette = {};  // shaded views' palette
    bool look_crt = false;  // the screen shown in the monitor's look
    bool picture = false;   // a picture of what is shown asked for
    bool share = false;     // a link to what is shown asked for
    // The step waits (its waits go by on the test clock) until the last title shown says this.
    std::string title_awaited = {};
};
struct shown_on_display {
    std::vector<platform::view> views;  // at each present_view
    std::vector<bool> counted;          // whether each view's marks were counts (shaded)
    std::vector<std::shared_ptr<const platform::tone_palette>> palettes;  // each view's tone's
    int screens_after_a_view = 0;                                         // presents of the screen after the first view
    std::vector<std::string> titles;
    // The pictures handed over, by name, where the display keeps them (`keeps_pictures`).
    bool keeps_pictures = false;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> pictures;
    std::vector<platform::picture_recipe> shared;  // the links handed back, as recipes
    std::vector<bool> help;                        // the help shown (true) and taken away, in turn
    std::vector<bool> tree_itself;                 // the views switched to the tree itself (true) or not, in turn
    std::size_t steps_left = 0;                    // of the script, at the last wait
    // Videos recorded from what is shown, where the display records them (`records_videos`):
    // each one's name, and the views presented while it was recorded.
    bool records_videos = false;
    std::vector<std::pair<std::string, std::vector<platform::view>>> videos;
    bool recording = false;
};

class looking_backend final : public platform::backend {
public:
    looking_backend(std::vector<look_step> steps, shown_on_display& shown, test_clock& clock)
        : steps_(std::move(steps)), shown_(shown), clock_(clock) {}

    void present(const platform::screen_frame&) override { shown_.screens_after_a_view += !shown_.views.empty(); }
    void present_view(std::shared_ptr<const platform::view_marks> marks, short,
                      const platform::shading& tone) override {
        shown_.views.push_back(marks->shown());
        if (shown_.recording) shown_.videos.back().second.push_back(marks->shown());
        shown_.counted.push_back(marks->counted());
        shown_.palettes.push_back(tone.palette);
    }
    void show_title(std::string_view title) override { shown_.titles.emplace_back(title); }
    std::optional<std::string> next_picture_name() override {
        if (!shown_.keeps_pictures) return std::nullopt;
        return "picture-" + std::to_string(shown_.pictures.size() + 1) + ".png";
    }
    void keep_picture(const std::string& name, std::span<const std::uint8_t> png) override {
        shown_.pictures.emplace_back(name, std::vector<std::uint8_t>(png.begin(), png.end()));
    }
    void share(const platform::picture_recipe& recipe) override { shown_.shared.push_back(recipe); }
    std::optional<std::string> next_video_name() override {
        if (!shown_.records_videos) return std::nullopt;
        return "video-" + std::to_string(shown_.videos.size() + 1) + ".webm";
    }
    void record_video(bool on, const std::string& name, int) override {
        if (on) shown_.videos.push_back({name, {}});
        shown_.recording = on;
    }
    void show_help(bool help) override { shown_.help.push_back(help); }
    void show_tree_itself(bool itself) override { shown_.tree_itself.push_back(itself); }
    void wait_for_events(std::chrono::milliseconds longest) override {
        if (step_ == steps_.size()) return request_close();
        if (awaiting(steps_[step_])) {
            // A view drawn on a thread of its own comes in its time (a test's timeout bounds it).
            clock_.now += longest;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return;
        }
        const look_step& now = steps_[step_++];
        shown_.steps_left = steps_.size() - step_;
        if (now.keys.empty() && now.gestures.empty() && !now.shade && !now.attractor && !now.palette && !now.look_crt &&
            !now.picture && !now.share)
            clock_.now += longest;
        for (const platform::view_gesture& gesture : now.gestures) report_gesture(gesture);
        if (now.shade) report_shade(*now.shade);
        if (now.attractor) report_attractor(*now.attractor);
        if (now.palette) report_palette(*now.palette);
        if (now.look_crt) report_look(platform::screen_look::crt);
        if (now.picture) request_snapshot();
        if (now.share) request_share();
        for (const key_event& key : now.keys) report_key(key);
    }

private:
    bool awaiting(const look_step& step) const {
        return !step.title_awaited.empty() &&
               (shown_.titles.empty() || shown_.titles.back().find(step.title_awaited) == std::string::npos);
    }

    std::vector<look_step> steps_;
    shown_on_display& shown_;
    test_clock& clock_;
    std::size_t step_ = 0;
};

platform::view_gesture zoom_at(double factor) {
    return {platform::view_gesture::kind::zoom, 0.4, 0.6, factor, 640, 480};
}

TEST(session, the_gestures_of_a_look_make_one_view_and_the_screen_comes_back_whole) {
    using platform::view_gesture;
    std::vector<look_step> steps = {{{text('1'), text('4'), enter}, {}},
                                    {{text('9'), text('0'), text('0'), text('0'), enter}, {}}};
    const auto wait_a_while = [&] {
        for (int wait = 0; wait < 10; ++wait) steps.push_back({});
    };
    // One notch; then 250 notches in and out again, and a drag of a hundred moves of a pixel, at
    // one look; then the whole screen, and a key.
    steps.push_back({{}, {zoom_at(1.25)}});
    wait_a_while();
    look_step storm;
    for (int notch = 0; notch < 250; ++notch) {
        storm.gestures.push_back(zoom_at(1.25));
        storm.gestures.push_back(zoom_at(0.8));
    }
    for (int move = 0; move < 100; ++move)
        storm.gestures.push_back({view_gesture::kind::pan, 1.0 / 640, 1.0 / 480, 1, 640, 480});
    steps.push_back(storm);
    wait_a_while();
    steps.push_back({{}, {{view_gesture::kind::whole}}});
    steps.push_back({{text('x')}, {}});
    shown_on_display shown;
    test_clock clock;
    const platform::session run(std::make_unique<looking_backend>(std::move(steps), shown, clock), {}, {},
                                clock.reading());
    std::vector<app::replies> pictures;
    EXPECT_EQ(app::run_pictures(&pictures), 0);
    EXPECT_TRUE(run.key_was_asked());  // the key ended it, not the end of the script

    ASSERT_FALSE(shown.views.empty());
    const std::optional<platform::view> first = platform::after_gesture(std::nullopt, zoom_at(1.25));
    // Two views were drawn, however many gestures came: the notch's, then the storm's, which
    // is the notch's moved by a hundred pixels each way.
    std::vector<std::string> drawn;
    for (const platform::view& view : shown.views) {
        const std::string rect = platform::rect_text(view.rect);
        if (drawn.empty() || drawn.back() != rect) drawn.push_back(rect);
    }
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0], platform::rect_text(first->rect));
    const platform::plane_rect last = shown.views.back().rect, from = first->rect;
    const double pixel = (from.x1 - from.x0) / 640;
    EXPECT_NEAR(last.x0, from.x0 - 100 * pixel, pixel / 100);
    EXPECT_NEAR(last.y1, from.y1 + 100 * (from.y1 - from.y0) / 480, pixel / 100);
    // The whole screen came back after the views.
    EXPECT_GE(shown.screens_after_a_view, 1);
}

TEST(session, gestures_that_come_with_keys_neither_take_nor_drop_one) {
    using platform::view_gesture;
    // With --again, the closing key and the next picture's replies come in the same wait as a
    // zoom and a drag: the gestures make a view, the keys are all the dialogue's.
    std::vector<look_step> steps = {
        {{text('1'), text('4'), enter}, {}},
        {{text('9'), text('0'), text('0'), text('0'), enter}, {}},
        {{text('x'), text('6'), enter, text('9'), enter},
         {zoom_at(1.25), {view_gesture::kind::pan, 1.0 / 640, 0, 1, 640, 480}}},
    };
    shown_on_display shown;
    test_clock clock;
    platform::session_settings again;
    again.again = true;
    const platform::session run(std::make_unique<looking_backend>(std::move(steps), shown, clock), again, {},
                                clock.reading());
    std::vector<app::replies> pictures;
    app::run_pictures(&pictures);
    EXPECT_FALSE(shown.views.empty());
    ASSERT_EQ(pictures.size(), 2u);  // the second is closed at its key
    EXPECT_EQ(pictures[0].colour, 14);
    EXPECT_EQ(pictures[0].count, 9000);
    EXPECT_EQ(pictures[1].colour, 6);
    EXPECT_EQ(pictures[1].count, 9);
}

}  // namespace

namespace {

// The run's script up to its picture of 1000 points, drawn in colour 14.
std::vector<look_step> drawn_tree() {
    return {{{text('1'), text('4'), enter}, {}}, {{text('1'), text('0'), text('0'), text('0'), enter}, {}}};
}
void wait_a_while(std::vector<look_step>& steps) {
    for (int wait = 0; wait < 10; ++wait) steps.push_back({});
}

// Runs `steps` on a looking backend and the test clock; the run's exit status.
int run_script(std::vector<look_step> steps, shown_on_display& shown) {
    test_clock clock;
    const platform::session run(std::make_unique<looking_backend>(std::move(steps), shown, clock), {}, {},
                                clock.reading());
    std::vector<app::replies> pictures;
    return app::run_pictures(&pictures);
}

}  // namespace

TEST(session, in_a_view_only_the_keys_that_look_act_and_f1_or_a_question_mark_shows_the_help) {
    const key_event f1{key_kind::other, 0, platform::arrow_key::none, 1};
    const platform::view_gesture to_screen{platform::view_gesture::kind::whole, 0.5, 0.5, 1, 640, 480};
    // After the drawing: what comes (a step each), the help shown and taken away, and whether a
    // key ended the run before the last step (which the script's end would close).
    const struct {
        const char* what;
        std::vector<look_step> after;
        std::vector<bool> help;
    } cases[] = {
        {"in a view h does nothing, F1 the help, h takes it away; Esc, then a key ends",
         {{{}, {zoom_at(1.25)}},
          {{text('h')}, {}},
          {{f1}, {}},
          {{text('h')}, {}},
          {{}, {to_screen}},
          {{text('x')}, {}}},
         {true, false}},
        {"on the screen F1 the help, and the next key takes it away and ends the run",
         {{{f1}, {}}, {{text('h')}, {}}},
         {true, false}},
        {"? the help, ? again only takes it away; then a key ends",
         {{{text('?')}, {}}, {{text('?')}, {}}, {{text('x')}, {}}},
         {true, false}},
        {"a gesture takes the help away; the view's key does nothing, its Esc then a key ends",
         {{{f1}, {}}, {{}, {zoom_at(1.25)}}, {{text('q')}, {}}, {{}, {to_screen}}, {{text('q')}, {}}},
         {true, false}},
    };
    for (const auto& c : cases) {
        std::vector<look_step> steps = drawn_tree();
        steps.insert(steps.end(), c.after.begin(), c.after.end());
        steps.push_back({{}, {zoom_at(2)}});  // never taken where a key ended the run
        shown_on_display shown;
        test_clock clock;
        const platform::session run(std::make_unique<looking_backend>(std::move(steps), shown, clock), {}, {},
                                    clock.reading());
        std::vector<app::replies> pictures;
        EXPECT_EQ(app::run_pictures(&pictures), 0) << c.what;
        EXPECT_EQ(shown.help, c.help) << c.what;
        EXPECT_EQ(shown.steps_left, 1u) << c.what;
    }
}

TEST(session, shading_switched_while_a_view_is_shown_draws_that_view_again_and_its_title_says_so) {
    std::vector<look_step> steps = drawn_tree();
    steps.push_back({{}, {zoom_at(1.25)}});
    wait_a_while(steps);
    look_step shade;
    shade.shade = true;
    steps.push_back(shade);
    wait_a_while(steps);
    steps.push_back({{text('x')}, {}});
    shown_on_display shown;
    test_clock clock;
    const platform::session run(std::make_unique<looking_backend>(std::move(steps), shown, clock), {}, {},
                                clock.reading());
    std::vector<app::replies> pictures;
    EXPECT_EQ(app::run_pictures(&pictures), 0);
    EXPECT_TRUE(run.key_was_asked());
    // The same view, lit and unlit first, then its counts: the drawing was not run again.
    ASSERT_FALSE(shown.views.empty());
    EXPECT_FALSE(shown.counted.front());
    EXPECT_TRUE(shown.counted.back());
    EXPECT_EQ(platform::rect_text(shown.views.front().rect), platform::rect_text(shown.views.back().rect));
    EXPECT_EQ(pictures.size(), 1u);
    const auto shaded_title = std::find_if(shown.titles.begin(), shown.titles.end(), [](const std::string& title) {
        return title.find("--shade") != std::string::npos;
    });
    ASSERT_NE(shaded_title, shown.titles.end());
    EXPECT_NE(shaded_title->find("--view "), std::string::npos) << *shaded_title;
}

TEST(session, a_palette_switched_while_a_shaded_view_is_shown_tones_it_again_and_its_title_says_so) {
    const auto magma = platform::named_palette("magma");
    std::vector<look_step> steps = drawn_tree();
    steps.push_back({{}, {zoom_at(1.25)}});
    wait_a_while(steps);
    // The palette, then the run's colour (no palette).
    for (const std::shared_ptr<const platform::tone_palette>& colours : {magma, decltype(magma){}}) {
        steps.push_back({});
        steps.back().palette.emplace(colours);
        steps.push_back({});
    }
    steps.pop_back();
    steps.push_back({{text('x')}, {}});
    shown_on_display shown;
    test_clock clock;
    platform::session_settings settings;
    settings.tones.shaded = true;
    const platform::session run(std::make_unique<looking_backend>(std::move(steps), shown, clock), settings, {},
                                clock.reading());
    std::vector<app::replies> pictures;
    EXPECT_EQ(app::run_pictures(&pictures), 0);
    EXPECT_TRUE(run.key_was_asked());
    // The same view's counts, in the run's colour, in magma, and in the run's colour again.
    std::vector<std::shared_ptr<const platform::tone_palette>> palettes;
    for (const auto& palette : shown.palettes)
        if (palettes.empty() || palettes.back() != palette) palettes.push_back(palette);
    EXPECT_EQ(palettes, (std::vector<std::shared_ptr<const platform::tone_palette>>{nullptr, magma, nullptr}));
    ASSERT_FALSE(shown.views.empty());
    EXPECT_TRUE(std::all_of(shown.counted.begin(), shown.counted.end(), [](bool counted) { return counted; }));
    EXPECT_EQ(platform::rect_text(shown.views.front().rect), platform::rect_text(shown.views.back().rect));
    const auto in_title = [&](const std::string& words) {
        return std::find_if(shown.titles.begin(), shown.titles.end(),
                            [&](const std::string& title) { return title.find(words) != std::string::npos; });
    };
    ASSERT_NE(in_title("--palette magma"), shown.titles.end());
    EXPECT_EQ(shown.titles.back().find("--palette"), std::string::npos) << shown.titles.back();
}

TEST(session, a_or_the_display_switches_a_view_between_the_run_s_points_and_the_tree_itself) {
    // Each way, by A or by the display's switch (the page's button): a view, a switch, a zoom
    // far closer than the run's points allow, a picture, the switch again.
    for (const auto& [attractor, by_key] : {std::pair{false, true}, {true, true}, {false, false}, {true, false}}) {
        SCOPED_TRACE(std::string(attractor ? "--attractor" : "the run's points") + (by_key ? ", A" : ", switched"));
        const bool keyed = by_key;  // clang 14 captures no structured binding
        const auto switched = [keyed](bool to, char key) {
            look_step step;
            if (keyed)
                step.keys = {text(key)};
            else
                step.attractor = to;
            return step;
        };
        std::vector<look_step> steps = drawn_tree();
        steps.push_back({{}, {zoom_at(1.25)}});
        wait_a_while(steps);
        steps.push_back(switched(!attractor, 'a'));
        wait_a_while(steps);
        look_step closer;
        for (int notch = 0; notch < 200; ++notch) closer.gestures.push_back(zoom_at(1.25));
        steps.push_back(closer);
        wait_a_while(steps);
        look_step picture;
        picture.picture = true;
        steps.push_back(picture);
        steps.push_back(switched(attractor, 'A'));
        wait_a_while(steps);
        shown_on_display shown;
        shown.keeps_pictures = true;
        test_clock clock;
        platform::session_settings settings;
        settings.attractor = attractor;
        const platform::session run(std::make_unique<looking_backend>(std::move(steps), shown, clock), settings, {},
                                    clock.reading());
        std::vector<app::replies> pictures;
        EXPECT_EQ(app::run_pictures(&pictures), 0);
        // Neither switch ended the run: an A is the view's, not the keyboard's.
        EXPECT_EQ(shown.steps_left, 0u);
        EXPECT_EQ(run.views_show_the_tree_itself(), attractor);
        // The titles of the views, in turn, each said once: the tree itself or not as A left it.
        std::vector<bool> itself;
        for (const std::string& title : shown.titles) {
            if (title.find("x: printf") == std::string::npos) continue;
            const bool says = title.rfind("the tree itself, ") != std::string::npos;
            EXPECT_EQ(says, title.find(" --attractor") != std::string::npos) << title;
            if (itself.empty() || itself.back() != says) itself.push_back(says);
        }
        EXPECT_EQ(itself, (std::vector<bool>{attractor, !attractor, attractor}));
        // The display was told each switch, by A or by its own (a page's button follows).
        EXPECT_EQ(shown.tree_itself, (std::vector<bool>{!attractor, attractor}));
        // The zoom went on past the run's points' narrowest only where the tree itself was shown.
        double narrowest = 1;
        for (const platform::view& view : shown.views) narrowest = std::min(narrowest, view.rect.x1 - view.rect.x0);
        if (attractor) {
            EXPECT_GE(narrowest, platform::narrowest_view * 0.99);
        } else {
            EXPECT_LT(narrowest, platform::narrowest_view / 100);
            EXPECT_GE(narrowest, platform::narrowest_tree_view * 0.99);
        }
        // The picture (between the switches) says what it shows.
        ASSERT_EQ(shown.pictures.size(), 1u);
        const decoded_png png = read_png(shown.pictures[0].second);
        ASSERT_TRUE(png.ok);
        const std::string command = png.texts.count("Command") ? png.texts.at("Command") : "";
        EXPECT_EQ(command.find("--attractor") != std::string::npos, !attractor) << command;
    }
}

TEST(session, a_complete_view_s_title_counts_its_points_and_offers_the_tree_itself_where_they_end) {
    // A million points: the view at 1x holds them all, many to a lit pixel; seven thousand
    // times closer, they have thinned out, and the title offers A. Each title waited for.
    std::vector<look_step> steps = {
        {{text('1'), text('4'), enter}, {}},
        {{text('1'), text('0'), text('0'), text('0'), text('0'), text('0'), text('0'), enter}, {}}};
    steps.push_back({{}, {zoom_at(1)}});
    look_step whole_complete;
    whole_complete.title_awaited = "view complete - 1,000,000 of the run's points - 1x: ";
    steps.push_back(whole_complete);
    look_step closer;
    for (int notch = 0; notch < 40; ++notch) closer.gestures.push_back(zoom_at(1.25));
    steps.push_back(closer);
    look_step closer_complete;
    closer_complete.title_awaited = "x: printf";  // the closer view's, and not yet complete
    steps.push_back(closer_complete);
    look_step deep_complete;
    deep_complete.title_awaited = "view complete";
    steps.push_back(deep_complete);
    steps.push_back({{text('x')}, {}});
    shown_on_display shown;
    EXPECT_EQ(run_script(std::move(steps), shown), 0);
    const std::string offer = "the run's points end here: A shows the tree itself";
    std::vector<std::string> complete;
    for (const std::string& title : shown.titles)
        if (title.find(" - view complete - ") != std::string::npos) complete.push_back(title);
    ASSERT_EQ(complete.size(), 2u);
    EXPECT_EQ(complete[0].find(offer), std::string::npos) << complete[0];
    EXPECT_NE(complete[1].find(offer), std::string::npos) << complete[1];
    // The count between "view complete" and the view's command, which ends the title.
    const std::string before_command = " - view complete - ";
    const auto count_at = complete[1].find(before_command) + before_command.size();
    const auto command_at = complete[1].find(" - ", complete[1].find(offer));
    EXPECT_NE(complete[1].find(" of the run's points - " + offer), std::string::npos) << complete[1];
    EXPECT_LT(count_at, command_at);
    EXPECT_EQ(complete[1].find(" - ", command_at + 3), std::string::npos) << complete[1];
    EXPECT_NE(complete[1].find("x: printf", command_at), std::string::npos) << complete[1];
}

TEST(session, a_display_that_keeps_its_pictures_is_handed_them_named_and_in_the_look_it_reported) {
    std::vector<look_step> steps = drawn_tree();
    look_step look;
    look.look_crt = true;
    steps.push_back(look);
    look_step picture;
    picture.picture = true;
    steps.push_back(picture);
    steps.push_back({{text('x')}, {}});
    shown_on_display shown;
    shown.keeps_pictures = true;
    EXPECT_EQ(run_script(std::move(steps), shown), 0);
    ASSERT_EQ(shown.pictures.size(), 1u);
    EXPECT_EQ(shown.pictures[0].first, "picture-1.png");
    const decoded_png png = read_png(shown.pictures[0].second);
    ASSERT_TRUE(png.ok);
    const std::string command = png.texts.count("Command") ? png.texts.at("Command") : "";
    EXPECT_NE(command.find("--look crt"), std::string::npos) << command;
    EXPECT_NE(command.find("--save picture-1.png"), std::string::npos) << command;
    // Said in the title, as a picture saved in a folder is.
    EXPECT_TRUE(std::any_of(shown.titles.begin(), shown.titles.end(), [](const std::string& title) {
        return title.find("saved picture-1.png") != std::string::npos;
    }));
}

TEST(session, a_link_asked_for_names_the_view_shown_even_before_it_is_a_step) {
    // Asked for on the screen, then right after a zoom (no step of the history yet).
    std::vector<look_step> steps = drawn_tree();
    look_step share;
    share.share = true;
    steps.push_back(share);
    steps.push_back({{}, {zoom_at(1.25)}});
    steps.push_back(share);
    steps.push_back({{text('x')}, {}});
    shown_on_display shown;
    EXPECT_EQ(run_script(std::move(steps), shown), 0);
    ASSERT_EQ(shown.shared.size(), 2u);
    EXPECT_EQ(shown.shared[0].replies, (std::vector<std::int64_t>{14, 1000}));
    EXPECT_FALSE(shown.shared[0].shown);
    ASSERT_TRUE(shown.shared[1].shown);
    ASSERT_FALSE(shown.views.empty());
    EXPECT_EQ(platform::rect_text(shown.shared[1].shown->rect), platform::rect_text(shown.views.back().rect));
}

TEST(session, a_picture_and_a_link_asked_for_with_a_zoom_are_of_the_view_it_made) {
    // One batch of reports: a zoom, then F12 and Share, as a page's quick clicks give them.
    std::vector<look_step> steps = drawn_tree();
    look_step at_once{{}, {zoom_at(1.25)}};
    at_once.picture = true;
    at_once.share = true;
    steps.push_back(at_once);
    steps.push_back({{text('x')}, {}});
    shown_on_display shown;
    shown.keeps_pictures = true;
    EXPECT_EQ(run_script(std::move(steps), shown), 0);
    ASSERT_EQ(shown.shared.size(), 1u);
    ASSERT_TRUE(shown.shared[0].shown);
    ASSERT_EQ(shown.pictures.size(), 1u);
    const decoded_png png = read_png(shown.pictures[0].second);
    ASSERT_TRUE(png.ok);
    const std::string command = png.texts.count("Command") ? png.texts.at("Command") : "";
    EXPECT_NE(command.find("--view " + platform::rect_text(shown.shared[0].shown->rect)), std::string::npos) << command;
}

TEST(session, v_makes_a_video_of_the_flight_through_the_views_stopped_at_beside_f12_s_pictures) {
    // Two views stopped at (each on show long enough to be a step), then V, which is no closing
    // key: the run ends at the key after the video's note. Small views, for a short test.
    const auto closer = [](double x, double y) {
        return platform::view_gesture{platform::view_gesture::kind::zoom, x, y, 2, 96, 64};
    };
    scratch_folder scratch("v_video");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path());
    std::vector<look_step> steps = drawn_tree();
    steps.push_back({{}, {closer(0.4, 0.6)}});
    wait_a_while(steps);
    steps.push_back({{}, {closer(0.5, 0.3)}});
    wait_a_while(steps);
    steps.push_back({{text('v')}, {}});
    look_step made;
#if FRACTAL_TREE_HAS_VIDEO
    made.title_awaited = "saved ";
#else
    made.title_awaited = "cannot make a video: ";
#endif
    steps.push_back(made);
    steps.push_back({{text('x')}, {}});
    shown_on_display shown;
    const int status = run_script(std::move(steps), shown);
    std::filesystem::current_path(before);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shown.steps_left, 0u);  // the key ended the run, not V
    const auto said = [&](const std::string& words) {
        return std::any_of(shown.titles.begin(), shown.titles.end(),
                           [&](const std::string& title) { return title.find(words) != std::string::npos; });
    };
#if FRACTAL_TREE_HAS_VIDEO
    EXPECT_TRUE(said(" - video 0% made - ")) << shown.titles.back();
    const std::string file = scratch / "fractal-tree-001.mp4";
    EXPECT_TRUE(said(" - saved " + file)) << shown.titles.back();
    const decoded_video video = read_video_file(file);
    ASSERT_TRUE(video.ok);
    EXPECT_EQ(video.width, 96);
    EXPECT_EQ(video.height, 64);
    // From the whole tree into each view, three seconds a segment at 30 frames a second, the
    // frame between two segments shared.
    EXPECT_EQ(video.frames.size(), 1u + 2u * (90u - 1u));
#else
    EXPECT_TRUE(said(" - cannot make a video: this build cannot write videos")) << shown.titles.back();
    EXPECT_TRUE(names_in(scratch.path()).empty());
#endif
}

TEST(session, v_with_no_view_stopped_at_says_there_is_none_and_ends_nothing) {
    std::vector<look_step> steps = drawn_tree();
    steps.push_back({{text('V')}, {}});
    look_step said;
    said.title_awaited = "V makes a video of the views zoomed into: there are none yet";
    steps.push_back(said);
    steps.push_back({{text('x')}, {}});
    shown_on_display shown;
    EXPECT_EQ(run_script(std::move(steps), shown), 0);
    EXPECT_EQ(shown.steps_left, 0u);
}

TEST(session, a_display_that_records_videos_is_shown_every_frame_of_the_flight_between_its_start_and_end) {
    std::vector<look_step> steps = drawn_tree();
    steps.push_back({{}, {zoom_at(2)}});
    // The view's own frames are over before the flight's begin.
    look_step complete;
    complete.title_awaited = " - view complete - ";
    steps.push_back(complete);
    steps.push_back({{text('v')}, {}});
    look_step recorded;
    recorded.title_awaited = "saved video-1.webm";
    steps.push_back(recorded);
    steps.push_back({{text('x')}, {}});
    shown_on_display shown;
    shown.records_videos = true;
    EXPECT_EQ(run_script(std::move(steps), shown), 0);
    EXPECT_EQ(shown.steps_left, 0u);
    EXPECT_FALSE(shown.recording);
    ASSERT_EQ(shown.videos.size(), 1u);
    EXPECT_EQ(shown.videos[0].first, "video-1.webm");
    // One segment of three seconds at 30 frames a second, from the whole tree into the view.
    const std::vector<platform::view>& frames = shown.videos[0].second;
    ASSERT_EQ(frames.size(), 90u);
    const std::optional<platform::view> zoomed = platform::after_gesture(std::nullopt, zoom_at(2));
    ASSERT_TRUE(zoomed);
    EXPECT_EQ(frames.back(), *zoomed);
    EXPECT_EQ(frames.front().rect, platform::fitted_to(platform::whole_screen(), 640, 480));
    EXPECT_TRUE(std::any_of(shown.titles.begin(), shown.titles.end(), [](const std::string& title) {
        return title.find(" - video 50% made - ") != std::string::npos;
    }));
}
