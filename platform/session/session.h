#pragma once
// One run of the program: what shows it (the backend), the screen, the drawing colour and the
// generator, and the parts that own the rest of its state, which the session composes and
// decides between:
//
//   run_stages      the stage it is at, its ending, where its dialogue is (stages.h)
//   dialogue        text on the backend's streams, or on the screen (dialogue.h), fed
//                   from the session's keyboard buffer
//   drawing         the plan (a pace, a recording's frames) and the progress (drawing.h)
//   view_explorer  the view shown in place of the screen, its drawing and its lifetime
//   outputs         the pictures kept, and what is said of them (outputs.h)
//
// What the backend reports (its keys too) comes in one queue, which the session takes at one
// place (take_reports) after the calls it makes of the backend; nothing that handles a report
// takes the queue again. The parts that go by time read the clock the session is handed. The
// start-up makes one session; tests make their own. The services the program calls under the
// original's names (graphics.h, console.h, random.h) are a thin facade over the current
// session.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/look/look.h"
#include "platform/picture/frame.h"
#include "platform/port/backend.h"
#include "platform/port/drawing_part.h"
#include "platform/screen/keys.h"
#include "platform/screen/reply.h"
#include "platform/screen/screen.h"
#include "platform/screen/text.h"
#include "platform/session/clock.h"
#include "platform/session/dialogue.h"
#include "platform/session/drawing.h"
#include "platform/session/outputs.h"
#include "platform/session/pace.h"
#include "platform/session/stages.h"
#include "platform/session/video_maker.h"
#include "platform/session/view_explorer.h"
#include "platform/view/shading.h"
#include "platform/view/view.h"

namespace platform {

struct session_settings {
    drawing_plan plan;   // a pace, or stops for a recording's frames
    bool again = false;  // the dialogue again after each closing key (--again)
    int save_scale = 0;  // pictures at 640N x 480N; 0: the screen as it is
    std::optional<std::string> save_path, record_path;
    std::optional<view> saved_view;        // --save writes this view of the run's points instead of the screen
    std::optional<plane_rect> start_view;  // shown, where views are, once the drawing has begun
    view_shading tones;       // views shaded, and how: shown (once by default), saved (twice, where it fits)
    std::string software;     // the program and its version, as its pictures say
    std::string typed_ahead;  // replies typed before the run began (--from)
    screen_look look = screen_look::sharp;  // how the screen is shown and saved
    bool attractor = false;                 // views show the tree itself, not the run's points (--attractor)
    std::optional<video_request> video;     // a flight into the view, as a video (--video)
};

class session final {
public:
    // Without a backend, one that shows nothing and reads nothing (for tests). `make_marks`:
    // how a view's marks are made (tests make them run out of memory); `now`: the time the run
    // goes by (its frames, its pace, the cursor's blink, the history of views).
    explicit session(std::unique_ptr<backend> shown = nullptr, session_settings settings = {},
                     view_explorer::marks_maker make_marks = {}, clock_reading now = steady_clock_reading());
    ~session();
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    // The session the services act on: the one made last that has not gone.
    static session& current();

    // The display services.
    void set_video_mode();
    void clear_screen();
    short set_colour(std::int64_t n);
    void set_pixel(int column, int row) {
        if (!put_pixel(column, row)) return;
        if (++pixels_since_poll_ >= pixels_between_polls && !updating_) poll_display();
    }
    void set_pixels(std::span<const pixel_position> pixels);
    const screen_pixels& screen() const { return screen_; }
    void put_screen(const screen_pixels& earlier);
    short colour() const { return colour_; }
    // Pixels set between these are shown together.
    void begin_update() { updating_ = true; }
    void end_update() { updating_ = false; }

    // The generator's state.
    std::uint32_t rand_state() const { return rand_state_; }
    void set_rand_state(std::uint32_t state) { rand_state_ = state; }

    // The console services.
    void write(std::string_view text);
    int read_number(std::int64_t* value);
    int read_key();

    // How the picture's points are walked again into a view: the run's own, and the tree itself
    // (the attractor of its maps); views show the one the user chose (--attractor, A).
    bool views_show_the_tree_itself() const { return attractor_; }
    void set_view_walkers(view_walker points, view_walker tree_itself) {
        points_walker_ = std::move(points);
        tree_walker_ = std::move(tree_itself);
        looking_.set_walker(attractor_ ? tree_walker_ : points_walker_);
    }
    // Walks them into `marks` (nothing before a drawing).
    void walk_view(view_marks& marks) const {
        if (looking_.walker()) looking_.walker()(marks, {});
    }

    // The drawing: `count` iterations through `draw`, in one part or in the plan's parts.
    void draw(std::uint32_t count, const part_drawer& draw_part);
    void drawing_progress(std::uint64_t done, std::uint64_t total);
    // The run is ending (the window was closed, the input ended with --again): a drawing stops
    // where it is, and the services do nothing more.
    bool ending() const { return run_.ending(); }

    // After the closing key: with --again (and a key, not the end of the input), writes what
    // the settings ask for of this picture, makes the dialogue ready again and says true.
    // Otherwise false.
    bool next_picture();
    // Ends the run: the backend gives back what it took and goes, and the screen is saved if
    // asked. Returns the exit status.
    int finish();

    // Whether the run has come to its closing key (so its picture is complete).
    bool key_was_asked() const { return run_.key_was_asked(); }

private:
    static constexpr unsigned pixels_between_polls = 4096;

    void show_on(std::unique_ptr<backend> shown);
    void enter_stage(stage now);
    // The one place the backend's reports are handled, and the things they ask for.
    void take_reports();
    // What a batch of reports asks for, done once the batch is taken: gestures first, so that a
    // picture or a link asked for with them is of the view they made.
    struct taken {
        std::vector<view_gesture> gestures;
        std::optional<bool> shaded;     // the last asked for
        std::optional<bool> attractor;  // views of the tree itself (true) or of the run's points
        std::optional<std::shared_ptr<const tone_palette>> palette;  // the last asked for
        int snapshots = 0;                                           // each picture asked for is one
        bool share = false;
        bool video = false;  // V: a video of the flight to the view shown
    };
    void take(backend_report& report, taken& now);
    // The link asked for: the backend is handed how the picture shown is made.
    void share();
    void take_gestures(std::span<const view_gesture> gestures);
    // A key the backend reported: the help's (while drawing or waiting for the key), dropped in a
    // view, and otherwise into the keyboard buffer.
    void take_key(const key_event& key);
    // The help over the picture shown, or not.
    void show_help(bool shown);
    // Views shaded by the density of their points, or lit and unlit, from now: the view shown too.
    void shade(bool shaded);
    // Shaded views in `palette` (none: the run's colour) from now: the view shown toned again.
    void tone_in(std::shared_ptr<const tone_palette> palette);
    // Views of the tree itself, or of the run's points, from now: the view shown too.
    void show_tree_itself(bool shown);
    // Whether `key` switches views between the run's points and the tree itself (A, in a view).
    bool switches_tree_itself(const key_event& key) const;
    // F12's picture, saved or handed to the backend; the note for the title.
    std::string snapshot();
    // Whether `key` asks for a video of the flight through the views stopped at (V, once the
    // drawing is done).
    bool asks_for_video(const key_event& key) const;
    // V: the flight from the whole tree through each view stopped at, in turn, to the one shown,
    // made as a numbered video beside F12's pictures while the run goes on; a second V while one
    // is being made does nothing.
    void make_video();
    // The video's progress and its end, in the title; where the display records it, its next
    // frame when due.
    void follow_video();
    // A video the display records (a page's canvas): its frames presented as views, one each
    // turn at its rate, from the session's own walks.
    struct played_video {
        flight_plan plan;
        std::string name;
        int next = 0, total = 0;
        clock_time due;
    };
    void play_video_frame();
    // A video being made, or played, stops (a new dialogue, the end).
    void stop_video();
    // A view's marks: bits, or where views are shaded the counts of its samples.
    std::unique_ptr<view_marks> marks_for(const view& shown) const;
    void update_title();
    void poll_display();
    void wait(std::chrono::milliseconds length);
    int next_reply_byte();
    // A reply typed on the screen, from the keyboard buffer, while the cursor blinks.
    std::string read_line();
    // Shows the screen (with the dialogue's cursor): `changed` rows are new; then hears from
    // the display.
    void present(row_band changed);
    // Lets the display answer for up to `longest` (its keys into the buffer), and hears from it.
    void wait_for_events(std::chrono::milliseconds longest);
    bool put_pixel(int column, int row) {
        if (column < 0 || column >= screen_width || row < 0 || row >= screen_height) return false;
        screen_at(screen_, column, row) = static_cast<std::uint8_t>(colour_);
        changed_.add(row);
        return true;
    }
    picture_made picture();
    picture_recipe recipe() const;
    // The recipe with what is shown: the view, and its shading.
    picture_recipe shown_recipe() const;

    // What is shown: the screen, or the view in its place; one frame clock for both, at the
    // backend's frame interval.
    void show_screen(row_band changed);
    // A frame of the view, if one is to come (at once where `now`, else when one is due).
    void show_view(bool now);
    bool frame_due() const { return !last_frame_ || now_() - *last_frame_ >= backend_->frame_interval(); }
    // The display's turn while a view is drawn on this thread: its events and a frame; false
    // where anything came (a report, a key), which ends that drawing and is taken after it.
    bool view_turn();

    std::unique_ptr<backend> backend_;
    const clock_reading now_;
    const bool again_;
    bool attractor_;  // views show the tree itself (--attractor; A switches it)
    view_walker points_walker_, tree_walker_;
    const std::string software_;
    screen_look look_;         // as the screen is shown now (a backend may switch it)
    std::string typed_ahead_;  // what is left of it, for a text dialogue
    const std::optional<plane_rect> start_view_;
    session* const previous_;
    screen_pixels screen_{};
    std::uint32_t rand_state_ = 1;
    short colour_ = 15;
    row_band changed_;
    unsigned pixels_since_poll_ = 0;
    bool updating_ = false;
    std::optional<clock_time> last_frame_;  // nothing before the first frame
    bool taking_reports_ = false;

    run_stages run_;
    // The keys the display has reported, for the dialogue (and the closing key).
    key_buffer keys_;
    // The dialogue on the screen; none where the backend keeps it as text.
    std::unique_ptr<screen_dialogue> on_screen_;
    typed_lines typed_replies_;  // the replies typed on the screen, read a byte at a time
    reply_reader replies_{[this] { return next_reply_byte(); }};
    outputs outputs_;
    drawing drawing_;
    view_explorer looking_;
    // How the view `shown` is shaded where it is shown: with as many samples as fit.
    shading tone_of(const view& shown) const { return samples_fitted(tones_.shown, shown); }
    view_shading tones_;  // views shaded (the page's Shade switches it), and how

    bool help_shown_ = false;             // the help over the picture
    video_maker video_;                   // V's video, while it is being made
    std::optional<played_video> played_;  // V's video, while the display records it

    // The title.
    std::string note_, shown_title_;
};

}  // namespace platform
