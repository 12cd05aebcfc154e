#pragma once
// The dialogue of a run: how printf's text, scanf's replies and getch's key reach the person
// at the display. There are two, and the session takes one when it is built, by what its
// backend keeps (backend::keeps_dialogue_as_text):
//
//   text_dialogue     the backend's own text streams (headless, terminal): write_text,
//                     next_reply_byte, read_key
//   screen_dialogue   the screen itself, as the PC had it (window, page): the text console
//                     drawn on the screen, the line editor, the keyboard buffer that the
//                     backend's wait_for_events fills, and the blinking cursor
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/port/backend.h"
#include "platform/screen/keys.h"
#include "platform/screen/reply.h"
#include "platform/screen/screen.h"

namespace platform {

// What a dialogue may use of its session.
class dialogue_host {
public:
    // The backend, for one call; heard() after each, so that the session takes its reports.
    virtual backend& display() = 0;
    virtual void heard() = 0;
    // Shows the screen (with the dialogue's cursor, if it has one): `changed` rows are new.
    virtual void present(row_band changed) = 0;
    // The run is ending: the dialogue returns at once.
    virtual bool ending() const = 0;
    // Lets the display answer for up to `longest` (its keys into the dialogue's buffer), and
    // hears from it.
    virtual void wait_for_events(std::chrono::milliseconds longest) = 0;

protected:
    ~dialogue_host() = default;
};

class dialogue {
public:
    virtual ~dialogue() = default;

    // printf's text.
    virtual void write(std::string_view text) = 0;
    // scanf's input, one byte at a time; -1 once it has ended.
    virtual int next_reply_byte() = 0;
    // getch: one key, or -1 when none can come. `replies` holds the byte the last reply stopped
    // at and left unread, which a keyboard that is the reply stream takes as the key.
    virtual int read_key(reply_reader& replies) = 0;

    // The screen was set to its mode: what is written next starts at the top left.
    virtual void home() {}
    // The rows of the screen the dialogue has drawn on since it was last asked.
    virtual row_band take_changed() { return {}; }
    // The screen as the display should show it: `screen`, or a copy with the cursor on it.
    virtual const screen_pixels& shown(const screen_pixels& screen) { return screen; }

    // The keys the display has sent, for the dialogue (and, while drawing, for the closing key).
    key_buffer keys;
};

std::unique_ptr<dialogue> make_text_dialogue(dialogue_host& host);
std::unique_ptr<dialogue> make_screen_dialogue(dialogue_host& host, screen_pixels& screen);

}  // namespace platform
