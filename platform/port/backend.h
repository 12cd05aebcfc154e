#pragma once
// The port between a run and what shows it: one backend per kind of display. The session
// (session.h) makes every call; a backend calls nothing above it. What the run must know, a
// backend reports (a close request, a note to show, a failure); the session looks at the reports after
// each call it makes, and decides.
//
// The calls, in the order of a run:
//
//   stage_changed(dialogue)           the prompts and replies begin
//     text dialogue (keeps_dialogue_as_text): write_text, next_reply_byte
//     screen dialogue (otherwise):       present, wait_for_events
//   stage_changed(drawing)            the screen is cleared and the tree drawn
//     present                         at most every frame_interval, with the rows changed
//     drawing_progress                for long or paced drawings, from the thread that draws
//     wait_for_events                 during the pauses of a paced drawing, and now and then
//   stage_changed(waiting_for_key)    the picture is complete
//     present                         the whole screen, once
//     read_key (text dialogue) or wait_for_events until a key is in the buffer
//   with --again, stage_changed(dialogue) and the same again
//   stage_changed(ended)              once, last; the backend gives back what it took, and
//                                     is destroyed after it
//
// show_title may come at any point of these, whenever the title's text changes. Every call
// comes from the thread that runs main, never two at once.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system/failure.h"
#include "platform/screen/keys.h"
#include "platform/screen/screen.h"
#include "platform/view/gesture.h"
#include "platform/view/view.h"

namespace platform {

enum class stage { dialogue, drawing, waiting_for_key, ended };

class backend {
public:
    virtual ~backend() = default;

    virtual void stage_changed(stage /*now*/) {}
    virtual void show_title(std::string_view /*title*/) {}

    // Whether the dialogue is text on the standard streams (headless, terminal): then printf,
    // scanf and getch go to the three calls below. Otherwise the session draws it on the
    // screen, as the PC did, from the keys this backend puts in the buffer.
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

    // How often the screen is worth showing while it changes.
    virtual std::chrono::milliseconds frame_interval() const { return std::chrono::milliseconds(50); }
    // Shows `shown` (the screen, with the text cursor on it while a reply is typed); only the
    // rows in `changed` differ from what was presented last.
    virtual void present(const screen_pixels& /*shown*/, row_band /*changed*/) {}
    // Shows a view of the run's points in place of the screen, at the picture area's own pixels
    // (as its gestures gave them): lit pixels in `colour` on black. The marks stay valid until
    // the next present or present_view, and fill in meanwhile.
    virtual void present_view(const view_marks& /*marks*/, short /*colour*/) {}
    // A long drawing has done `done` of `total` iterations.
    virtual void drawing_progress(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
    // Handles what the display sends for up to `longest` (returning sooner once something
    // came), putting key presses into `keys`. The default only waits.
    virtual void wait_for_events(std::chrono::milliseconds longest, key_buffer& keys);

    // The reports.
    bool close_requested() const { return close_requested_; }
    std::string take_note() { return std::move(note_); }
    std::string take_failure() { return std::move(failure_); }
    std::vector<view_gesture> take_gestures() { return std::exchange(gestures_, {}); }
    bool gestures_waiting() const { return !gestures_.empty(); }

protected:
    // The screen as it is, for a backend that saves it (F12).
    const screen_pixels& screen() const { return *screen_; }

    // The user has asked to end the run (closed the window).
    void request_close() { close_requested_ = true; }
    // Something worth a note in the title (a picture saved).
    void report_note(std::string note) { note_ = std::move(note); }
    // The user asks for a view (the mouse on the picture).
    void report_gesture(const view_gesture& gesture) { gestures_.push_back(gesture); }
    // The run cannot go on (its replies cannot be read, its terminal has gone): the session
    // says why, ends the run where it is with nothing saved, and the program exits with 1.
    // "" or nothing reports nothing; the first failure is the one said.
    void report_failure(std::string why) {
        if (failure_.empty()) failure_ = std::move(why);
    }
    void report_failure(failure why) {
        if (why) report_failure(std::move(*why));
    }

private:
    friend class session;  // which hands over its screen when it takes the backend

    const screen_pixels* screen_ = nullptr;
    bool close_requested_ = false;
    std::string note_;
    std::string failure_;
    std::vector<view_gesture> gestures_;
};

}  // namespace platform
