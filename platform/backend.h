#pragma once
// The way the screen is shown and the keyboard is read: one backend per kind of display,
// chosen once at start-up. The services in graphics.h and console.h go through it.
//
// A backend calls nothing above it. What the run must know, it reports: when the user asks
// to end the run (closes the window), it sets the close request and returns from any wait at
// once; the services see the request after the call and end the run.
//
// The calls, in the order of a run: write_text, next_reply_byte and screen_changed during the
// dialogue; drawing_in_progress and drawing_progress while drawing (from the thread that
// draws, never two at once); read_key once; finish once, at the end.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class backend {
public:
    virtual ~backend() = default;

    // printf: the console's output.
    virtual void write_text(std::string_view text) = 0;
    // scanf's input, one byte at a time; -1 once the input has ended.
    virtual int next_reply_byte() = 0;
    // getch: one key. `pending` is the byte that the last reply stopped at and left unread,
    // or -1; a backend whose keyboard is the reply stream takes it as the key. -1 when no key
    // can come.
    virtual int read_key(int pending) = 0;

    // The screen has changed in a way worth showing now (a clear, the end of a drawing).
    virtual void screen_changed() {}
    // Called now and then while drawing, so that a backend can show the screen at its pace.
    virtual void drawing_in_progress() {}
    // A long drawing has done `done` of `total` iterations; the screen holds what it has found.
    virtual void drawing_progress(std::uint64_t /*done*/, std::uint64_t /*total*/) { drawing_in_progress(); }
    // Called when the run ends, before the screen is saved: give back what was taken.
    virtual void finish() {}

    // A drawing at a set pace waits: for up to `length`, showing the screen and answering the
    // display; returns at once when the user asks to end the run.
    virtual void pause(std::chrono::milliseconds length);
    // What the run is at, for the window's title or the terminal's, where there is one.
    virtual void show_title(std::string_view /*title*/) {}

    // The user has asked to end the run.
    bool close_requested() const { return close_requested_; }
    // The user has asked for a picture of the screen as it is; the services take it.
    bool snapshot_requested() const { return snapshot_requested_; }
    void forget_snapshot_request() { snapshot_requested_ = false; }
    // The display has gone (its connection broke): the run ends at once with a failure, and
    // nothing may touch the display any more. Empty while it is there.
    const std::string& display_lost() const { return display_lost_; }

protected:
    void request_close() { close_requested_ = true; }
    void request_snapshot() { snapshot_requested_ = true; }
    void report_lost_display(std::string why) { display_lost_ = std::move(why); }

private:
    bool close_requested_ = false;
    bool snapshot_requested_ = false;
    std::string display_lost_;
};

// The backend of this run. Until start-up sets one, a backend that shows nothing, reads
// nothing and has no keys, so that the services can be used on their own (tests).
backend& current_backend();
void set_backend(std::unique_ptr<backend> chosen);

// What ends the run when the backend asks for it; start-up hands it in, and it does not
// return. Without one, a close request is ignored and the run goes on without input.
using run_ender = void (*)();
void set_run_ender(run_ender ender);
// What ends the run when the display is lost, with the reason; it does not return either.
using lost_display_ender = void (*)(const char* why);
void set_lost_display_ender(lost_display_ender ender);

// What takes a picture of the screen when the user asks for one: start-up hands it in, and it
// says what became of it (on standard error and in the title).
using snapshot_taker = void (*)();
void set_snapshot_taker(snapshot_taker taker);

// For the services, after each call into the backend, and for a backend that cannot return
// (its display is gone): ends the run if the backend asked or lost its display, and takes
// the picture it asked for.
void end_run_if_asked();
// Ends the run now, as a close request does (nothing happens without an ender).
void end_run();
// For a backend that waits long (for a reply or the key) and cannot return meanwhile: takes
// the picture the user asked for, at once.
void serve_snapshot_request();

// Hooks for the display services.
void screen_changed();
void drawing_in_progress();

}  // namespace platform
