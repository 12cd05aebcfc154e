// The dialogue on the screen itself, as the PC had it: the text is drawn in the font, replies
// are typed into the line editor from the keys fed to it, with a blinking cursor.
#include "platform/session/dialogue.h"

#include <utility>

namespace platform {

screen_dialogue::screen_dialogue(screen_pixels& screen, clock_reading now) : now_(std::move(now)), console_(screen) {}

void screen_dialogue::begin_reply() {
    editor_.emplace(console_);
    editing_ = cursor_on_ = true;
    complete_ = false;
    line_.clear();
    next_blink_ = now_() + cursor_blink;
}

screen_dialogue::fed screen_dialogue::feed(const key_event& key) {
    if (!editing_ || complete_) return fed::not_taken;
    // Typing shows the cursor at once; it blinks again from there.
    cursor_on_ = true;
    next_blink_ = now_() + cursor_blink;
    switch (key.kind) {
        case key_kind::text: editor_->type(static_cast<unsigned char>(key.code)); return fed::edited;
        case key_kind::backspace: editor_->backspace(); return fed::edited;
        case key_kind::escape: editor_->clear(); return fed::edited;
        case key_kind::enter:
            line_ = editor_->enter();
            complete_ = true;
            return fed::closed;
        case key_kind::other: break;
    }
    return fed::ignored;
}

std::string screen_dialogue::end_reply() {
    editing_ = false;
    editor_.reset();
    return complete_ ? std::exchange(line_, {}) : std::string();
}

bool screen_dialogue::blink() {
    const clock_time now = now_();
    if (!editing_ || now < next_blink_) return false;
    cursor_on_ = !cursor_on_;
    next_blink_ = now + cursor_blink;
    return true;
}

const screen_pixels& screen_dialogue::shown(const screen_pixels& screen, bool has_keyboard) {
    if (!editing_ || !cursor_on_ || !has_keyboard) return screen;
    // The cursor is drawn on a copy, so that the screen itself never holds it.
    with_cursor_ = screen;
    console_.draw_cursor(with_cursor_);
    return with_cursor_;
}

}  // namespace platform
