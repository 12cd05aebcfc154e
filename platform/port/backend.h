#pragma once
// The port between a run and what shows it: one backend per kind of display. The session
// (session.h) makes every call; a backend calls nothing above it. What the run must know, a
// backend reports (a close request, a note to show, a gesture, a picture asked for, a failure,
// a look switched, a key pressed) into one queue, in the order it came, each a struct of its
// own; the session takes the queue at one place, after the calls it makes, and decides. The
// keyboard buffer is the session's: a backend only reports the keys.
//
// The calls, in the order of a run:
//
//   stage_changed(dialogue)           the prompts and replies begin
//     text dialogue (keeps_dialogue_as_text): write_text, next_reply_byte
//     screen dialogue (otherwise):       present, wait_for_events (keys reported)
//   stage_changed(drawing)            the screen is cleared and the tree drawn
//     present                         at most every frame_interval, with the rows changed
//     drawing_progress                for long or paced drawings, from the thread that draws
//     wait_for_events                 during the pauses of a paced drawing, and now and then
//   stage_changed(waiting_for_key)    the picture is complete
//     present                         the whole screen, once
//     read_key (text dialogue) or wait_for_events until a key is reported
//   with --again, stage_changed(dialogue) and the same again
//   stage_changed(ended)              once, last; the backend gives back what it took, and
//                                     is destroyed after it
//     drawing_progress, frames_progress  only where it keeps the dialogue as text: a long
//                                     save's and a video's, before it goes
//
// show_title may come at any point of these, whenever the title's text changes. Every call
// comes from the thread that runs main, never two at once.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/look/look.h"
#include "platform/port/picture_recipe.h"
#include "platform/screen/keys.h"
#include "platform/screen/screen.h"
#include "platform/system/failure.h"
#include "platform/view/gesture.h"
#include "platform/view/palettes.h"
#include "platform/view/view.h"

namespace platform {

enum class stage { dialogue, drawing, waiting_for_key, ended };

// What a backend is handed to show, for the call: the screen as it is shown (with the text
// cursor on it while a reply is typed), the screen itself (what a picture of it keeps), and
// the rows that differ from what was presented last. A backend that keeps any of it copies it.
struct screen_frame {
    const screen_pixels& shown;
    const screen_pixels& screen;
    row_band changed;
};

// What a backend reports, one struct a kind: the session visits each (std::visit).
struct close_requested {};  // the user has asked to end the run (closed the window)
struct note_reported {      // something worth a note in the title (a picture saved)
    std::string text;
};
struct gesture_reported {  // the user asks for a view (the mouse on the picture, a key that looks)
    view_gesture gesture;
};
struct snapshot_requested {};  // the user asks for a picture of what is shown (F12)
struct failure_reported {      // the run cannot go on
    std::string why;
};
struct look_switched {  // the user has switched the screen's look (look.h): F12's pictures take it
    screen_look look;
};
struct key_pressed {  // a key for the run: the session's keyboard buffer keeps it for the dialogue
    key_event key;
};
struct share_requested {};  // the user asks for a link to what is shown (the page's Share)
struct video_requested {};  // the user asks for a video of the flight to the view shown (the page's Video)
struct shade_switched {     // the user asks for views shaded by density (true) or lit and unlit (false)
    bool shaded;
};
struct palette_switched {  // the user asks for shaded views in a palette (none: the run's colour)
    std::shared_ptr<const tone_palette> palette;
};
struct attractor_switched {  // the user asks for views of the tree itself (true) or of the run's points
    bool shown;
};
using backend_report =
    std::variant<close_requested, note_reported, gesture_reported, snapshot_requested, failure_reported, look_switched,
                 key_pressed, shade_switched, share_requested, attractor_switched, palette_switched, video_requested>;

class backend {
public:
    virtual ~backend() = default;

    virtual void stage_changed(stage /*now*/) {}
    virtual void show_title(std::string_view /*title*/) {}

    // Whether the dialogue is text on the standard streams (headless, terminal): then printf,
    // scanf and getch go to the three calls below. Otherwise the session draws it on the
    // screen, as the PC did, from the keys this backend reports.
    virtual bool keeps_dialogue_as_text() const { return false; }
    // printf's text.
    virtual void write_text(std::string_view /*text*/) {}
    // scanf's input, one byte at a time; -1 once the input has ended.
    virtual int next_reply_byte() { return -1; }
    // getch: one key. `pending` is the byte that the last reply stopped at and left unread, or
    // -1; a backend whose keyboard is the reply stream takes it as the key. -1 when no key can
    // come.
    virtual int read_key(int /*pending*/) { return -1; }

    // Whether the keys typed come to this display now (a page may have given them to one of
    // its buttons); the text cursor shows only while they do.
    virtual bool has_keyboard() const { return true; }

    // The size in pixels a view is shown at here (the window's, the page's screen box), or
    // nothing where no view can be shown.
    virtual std::optional<std::pair<int, int>> view_size() const { return std::nullopt; }

    // How often the screen is worth showing while it changes.
    virtual std::chrono::milliseconds frame_interval() const { return std::chrono::milliseconds(50); }
    // Shows the frame's screen; only its changed rows differ from what was presented last.
    virtual void present(const screen_frame& /*frame*/) {}
    // Shows a view of the run's points in place of the screen, at the picture area's own pixels
    // (as its gestures gave them): lit pixels in `colour` on black, or where the marks are counts
    // (of `tone.oversample` samples a pixel each way), shaded by `tone` (view/shading.h). The
    // marks are the view's as they stood, which nothing writes; the backend may keep them as
    // long as it shows them.
    virtual void present_view(std::shared_ptr<const view_marks> /*marks*/, short /*colour*/, const shading& /*tone*/) {}
    // Shows the help (its keys and gestures) over the picture, or takes it away: the frames
    // from now have it or not, and the one shown is made again.
    virtual void show_help(bool /*shown*/) {}
    // Views show the tree itself from now on (A in a view, or report_attractor), or the run's
    // points: for a display with a switch of its own (the page's button) to follow.
    virtual void show_tree_itself(bool /*shown*/) {}
    // How the picture shown is made, once the drawing has begun. For a backend that keeps an
    // address.
    virtual void show_recipe(const picture_recipe& /*recipe*/) {}
    // A step of the history of views (the session's, the only one): made (`made`: the view
    // stopped at, the steps after it dropped) or walked to (back, forward, or where the user
    // asked for step `number`). `recipe.shown` is its view, or nothing for the screen. For a
    // backend whose display keeps a history of its own (a page's browser), to follow.
    virtual void show_step(const picture_recipe& /*recipe*/, std::uint64_t /*number*/, bool /*made*/) {}
    // Where this backend keeps the pictures asked for (request_snapshot) itself (a page
    // downloads them): the name of the next, which the picture says of itself. Nothing: the
    // session saves them in a folder.
    virtual std::optional<std::string> next_picture_name() { return std::nullopt; }
    // The picture asked for, as the session made it (a PNG), named as next_picture_name said.
    virtual void keep_picture(const std::string& /*name*/, std::span<const std::uint8_t> /*png*/) {}
    // Where this backend records videos itself from what it shows (a page records its canvas):
    // the name of the next. Nothing: the session encodes them into a folder.
    virtual std::optional<std::string> next_video_name() { return std::nullopt; }
    // Its recording begins (`on`, at `fps` frames a second, named as next_video_name said) or
    // ends: between the two the session presents the video's frames as views, at that rate.
    virtual void record_video(bool /*on*/, const std::string& /*name*/, int /*fps*/) {}
    // The link asked for (request_share): how the picture shown is made (`recipe.shown` its view,
    // or nothing for the screen), for a backend whose display can share a link (a page's
    // address).
    virtual void share(const picture_recipe& /*recipe*/) {}
    // A long drawing has done `done` of `total` iterations.
    virtual void drawing_progress(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
    // A video being made has `done` of its `total` frames (after the end, as a poster's save).
    virtual void frames_progress(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
    // Handles what the display sends for up to `longest` (returning sooner once something
    // came), reporting it (key presses too). The default only waits.
    virtual void wait_for_events(std::chrono::milliseconds longest);

    // The reports since they were last taken, in the order they came.
    std::vector<backend_report> take_reports() { return std::exchange(reports_, {}); }
    bool reports_waiting() const { return !reports_.empty(); }

protected:
    // The user has asked to end the run (closed the window).
    void request_close() { reports_.emplace_back(close_requested{}); }
    // Something worth a note in the title (a picture saved).
    void report_note(std::string note) { reports_.emplace_back(note_reported{std::move(note)}); }
    // The user asks for a view (the mouse on the picture, a key that looks). Zooms and pans that
    // come one after another, however many, are one (add_gesture).
    void report_gesture(const view_gesture& gesture);
    // The user asks for a picture of what is shown (F12): the session saves it and notes where.
    void request_snapshot() { reports_.emplace_back(snapshot_requested{}); }
    // The screen is shown in another look now: F12's pictures take it.
    void report_look(screen_look look) { reports_.emplace_back(look_switched{look}); }
    // A key pressed for the run (not one that looks: that is a gesture). It waits in the
    // session's keyboard buffer, as on the PC, until the dialogue reads it.
    void report_key(key_event key) { reports_.emplace_back(key_pressed{key}); }
    // The user asks for views shaded by the density of their points, or lit and unlit: the
    // session shades the view shown so, and those after it.
    void report_shade(bool shaded) { reports_.emplace_back(shade_switched{shaded}); }
    // The user asks for shaded views in a palette, or in the run's colour (none): the session
    // tones the view shown so, from the same counts, and those after it.
    void report_palette(std::shared_ptr<const tone_palette> colours) {
        reports_.emplace_back(palette_switched{std::move(colours)});
    }
    // The user asks for views of the tree itself, or of the run's points (the page's button):
    // the session draws the view shown so, and those after it, as A in a view does.
    void report_attractor(bool shown) { reports_.emplace_back(attractor_switched{shown}); }
    // The user asks for a link to what is shown: the session hands it back through share().
    void request_share() { reports_.emplace_back(share_requested{}); }
    // The user asks for a video of the flight through the views stopped at, as V asks.
    void request_video() { reports_.emplace_back(video_requested{}); }
    // The run cannot go on (its replies cannot be read, its terminal has gone): the session
    // says why, ends the run where it is with nothing saved, and the program exits with 1.
    // "" or nothing reports nothing; the first failure is the one said.
    void report_failure(std::string why);
    void report_failure(failure why) {
        if (why) report_failure(std::move(*why));
    }

private:
    std::vector<backend_report> reports_;
};

}  // namespace platform
