#pragma once
// One run of the program and all of its state: what shows it (the backend), the stage it is
// at, the screen, the drawing colour and the generator, the dialogue (dialogue.h: text on the
// backend's streams, or on the screen with its keyboard buffer and line editing), the
// drawing's plan and progress, the title, and the outputs that keep its pictures. The start-up makes one; tests make their own. The services the program
// calls under the original's names (graphics.h, console.h, random.h) are a thin facade over
// the current session.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/port/backend.h"
#include "platform/session/dialogue.h"
#include "platform/port/drawing_part.h"
#include "platform/session/pace.h"
#include "platform/screen/reply.h"
#include "platform/screen/screen.h"
#include "platform/view/view.h"

namespace platform {

class recording;

struct session_settings {
    drawing_plan plan;            // a pace, or stops for a recording's frames
    bool again = false;           // the dialogue again after each closing key (--again)
    int save_scale = 0;           // pictures at 640N x 480N; 0: the screen as it is
    std::optional<std::string> save_path, record_path;
    std::optional<view> saved_view;  // --save writes this view of the run's points instead of the screen
    bool shaded = false;             // the view shaded by the density of its points
};

class session final : private dialogue_host {
public:
    // Without a backend, one that shows nothing and reads nothing (for tests).
    explicit session(std::unique_ptr<backend> shown = nullptr, session_settings settings = {});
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
        if (++pixels_since_look_ >= pixels_between_looks && !updating_) look();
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

    // How the picture's points are walked again into a view.
    void set_view_walker(std::function<void(view_marks&, std::uint64_t, const std::function<bool()>&)> walk) {
        view_walker_ = std::move(walk);
    }
    // Walks them into `marks` (nothing before a drawing).
    void walk_view(view_marks& marks) const {
        if (view_walker_) view_walker_(marks, UINT64_MAX, {});
    }

    // The drawing: `count` iterations through `draw`, in one part or in the plan's parts.
    void draw(std::uint32_t count, const part_drawer& draw_part);
    void drawing_progress(std::uint64_t done, std::uint64_t total);
    // The run is ending (the window was closed, the input ended with --again): a drawing stops
    // where it is, and the services do nothing more.
    bool ending() const override { return ending_; }

    // After the closing key: with --again (and a key, not the end of the input), writes what
    // the settings ask for of this picture, makes the dialogue ready again and says true.
    // Otherwise false.
    bool next_picture();
    // Ends the run: the backend gives back what it took and goes, and the screen is saved if
    // asked. Returns the exit status.
    int finish();

    // Whether the run has come to its closing key (so its picture is complete).
    bool key_was_asked() const { return asked_for_key_; }

private:
    static constexpr unsigned pixels_between_looks = 4096;

    void show_on(std::unique_ptr<backend> shown);
    void enter_stage(stage now);
    void heard_from_backend();
    void update_title();
    void look();
    void wait(std::chrono::milliseconds length);
    int next_reply_byte();
    bool put_pixel(int column, int row) {
        if (column < 0 || column >= screen_width || row < 0 || row >= screen_height) return false;
        screen_at(screen_, column, row) = static_cast<std::uint8_t>(colour_);
        changed_.add(row);
        return true;
    }

    // What the dialogue uses of the session (dialogue.h).
    backend& display() override { return *backend_; }
    void heard() override { heard_from_backend(); }
    void present(row_band changed) override;
    void wait_for_events(std::chrono::milliseconds longest) override;

    // Looking closer (session_view.cpp): the view shown in place of the screen.
    struct shown_view;
    void take_gestures();
    void take_gestures_once();
    void draw_view(const view& next);
    void retire_view();
    void let_retired_views_go();
    void show_view();
    void view_points_grew();
    void view_points_complete();
    void end_view();
    std::string view_words() const;
    std::chrono::milliseconds wait_while_viewing(std::chrono::milliseconds longest) const;

    void start_recording();
    bool write_outputs();
    // The view of the picture's points that --save writes with --view.
    [[nodiscard]] failure save_view(const std::string& path) const;
    // Writes the recording as far as it goes, and ends it; false when it could not be (said).
    bool write_recording();

    std::unique_ptr<backend> backend_;
    const session_settings settings_;
    session* const previous_;
    screen_pixels screen_{};
    std::uint32_t rand_state_ = 1;

    std::optional<stage> stage_;
    bool ending_ = false;
    bool failed_ = false;  // a backend's failure ended the run: nothing is saved
    short colour_ = 15;
    row_band changed_;
    unsigned pixels_since_look_ = 0;
    bool updating_ = false;
    std::chrono::steady_clock::time_point last_present_{};

    // The dialogue.
    std::unique_ptr<dialogue> dialogue_;
    reply_reader replies_{[this] { return next_reply_byte(); }};
    bool asked_for_key_ = false;
    int last_key_ = -1;
    bool another_run_ = false;  // a dialogue after the first (--again)
    bool first_reply_ = true;   // no reply read yet in this dialogue

    // The view; those given up, until their threads have ended and the backend shows another.
    std::unique_ptr<shown_view> view_;
    std::vector<std::unique_ptr<shown_view>> retired_views_;
    const view_marks* presented_marks_ = nullptr;  // what the backend was last given to show
    bool taking_gestures_ = false;  // a view drawn on this thread gives the display turns meanwhile
    std::uint64_t points_drawn_ = 0;  // of the drawing under way, as its progress said

    // The title.
    std::optional<unsigned> percent_;
    std::string note_, shown_title_;

    // The outputs.
    std::function<void(view_marks&, std::uint64_t, const std::function<bool()>&)> view_walker_;
    std::unique_ptr<recording> recorder_;
    std::uint64_t stops_recorded_ = 0;
    bool recording_lost_ = false;  // the recording ran out of memory: it is said at the end
    bool any_output_failed_ = false;  // a save that failed; the run went on (--again)
    bool pictures_written_ = false;   // a picture of an earlier dialogue (--again)
};

}  // namespace platform
