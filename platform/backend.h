#pragma once
// The way the screen is shown and the keyboard is read: one backend per kind of display,
// chosen once at start-up. The services in graphics.h and console.h go through it.
#include <cstdint>
#include <memory>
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
    // or -1; a backend whose keyboard is the reply stream takes it as the key.
    virtual int read_key(int pending) = 0;

    // The screen has changed in a way worth showing now (a clear, the end of a drawing).
    virtual void screen_changed() {}
    // Called now and then while drawing, so that a backend can show the screen at its pace.
    virtual void drawing_in_progress() {}
    // A long drawing has done `done` of `total` iterations; the screen holds what it has found.
    virtual void drawing_progress(std::uint64_t /*done*/, std::uint64_t /*total*/) { drawing_in_progress(); }
    // Called when the run ends, before the screen is saved.
    virtual void finish() {}
};

// The backend of this run; start() in run.h sets it.
backend& current_backend();
void set_backend(std::unique_ptr<backend> chosen);

// Hooks for the display services.
void screen_changed();
void drawing_in_progress();
void drawing_progress(std::uint64_t done, std::uint64_t total);

}  // namespace platform
