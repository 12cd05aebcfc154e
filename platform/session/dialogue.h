#pragma once
// The dialogue of a run: how printf's text, scanf's replies and getch's key reach the person
// at the display. Where the backend keeps it as text (backend::keeps_dialogue_as_text:
// headless, terminal), the session hands each to the backend's own streams. Otherwise it is
// this part, the screen as the PC had it (window, page): the text console drawn on the
// screen, the line editor and its blinking cursor. It calls nothing: the session feeds it the
// keys of its keyboard buffer and asks it what they made, and when the cursor turns.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screen/keys.h"
#include "platform/screen/screen.h"
#include "platform/screen/text.h"
#include "platform/session/clock.h"

namespace platform {

class screen_dialogue {
public:
    // The cursor's on and off times.
    static constexpr std::chrono::milliseconds cursor_blink{267};

    // `now`: the time the cursor blinks by.
    explicit screen_dialogue(screen_pixels& screen, clock_reading now = steady_clock_reading());

    // printf's text, at the console's cursor.
    void write(std::string_view text) { console_.write(text); }
    // The screen was set to its mode: what is written next starts at the top left.
    void home() { console_.home(); }
    // The rows of the screen the dialogue has drawn on since it was last asked.
    row_band take_changed() { return console_.take_changed(); }
    // The rows of the cursor's text row, which the cursor and the reply typed change.
    row_band cursor_rows() const { return console_.cursor_rows(); }

    // A reply begins at the console's cursor, the cursor shown.
    void begin_reply();
    enum class fed {
        edited,     // a character typed or taken back
        ignored,    // a key without a character, no part of a reply
        closed,     // Enter: the reply is complete
        not_taken,  // no reply is open to take it: it waits for the next
    };
    // One key of the keyboard buffer for the reply being typed. A key fed shows the cursor.
    fed feed(const key_event& key);
    // Whether the reply's closing key came.
    bool reply_complete() const { return complete_; }
    // Ends the reply (the cursor goes): the line typed with its '\n', or "" where it never
    // closed (the run ended first).
    std::string end_reply();

    // Whether the cursor turned on or off at the clock's time now (its rows are to be shown),
    // and when it turns next, unless a key comes first.
    bool blink();
    clock_time next_blink() const { return next_blink_; }

    // The screen as the display should show it: `screen`, or while a reply is typed a copy with
    // the cursor on it, where the display has the keyboard.
    const screen_pixels& shown(const screen_pixels& screen, bool has_keyboard);

private:
    const clock_reading now_;
    text_console console_;
    std::optional<line_editor> editor_;  // the reply being typed
    bool editing_ = false, complete_ = false, cursor_on_ = false;
    std::string line_;
    clock_time next_blink_{};
    screen_pixels with_cursor_{};
};

}  // namespace platform
