// The dialogue of a session: printf, scanf and getch on a backend's text console, or on the
// screen itself, where the keyboard buffer, the line editing and the blinking cursor are
// the session's own, for every backend that shows the screen.
#include <chrono>

#include "platform/session.h"

namespace platform {

namespace {

constexpr auto cursor_blink = std::chrono::milliseconds(267);  // the cursor's on and off times
// A wait for a key is cut into pieces this long, so that the run sees a close request.
constexpr auto longest_key_wait = std::chrono::milliseconds(500);

}  // namespace

void session::write(std::string_view text_written) {
    if (ending_) return;
    enter_stage(stage::dialogue);
    if (backend_->keeps_dialogue_as_text()) {
        backend_->write_text(text_written);
        heard_from_backend();
        return;
    }
    text.write(text_written);
    present({});
}

int session::read_number(std::int64_t* value) {
    const auto number = replies_.read_number();
    // With --again, input that has ended before the first reply of a dialogue leaves nothing
    // to draw: the run ends there.
    if (!number && replies_.ended() && another_run_ && first_reply_) ending_ = true;
    first_reply_ = false;
    if (!number) return replies_.ended() ? -1 : 0;
    *value = *number;
    return 1;
}

int session::next_reply_byte() {
    if (ending_) return -1;
    if (!backend_->keeps_dialogue_as_text()) return lines_.next_byte([this] { return read_line_on_screen(); });
    const int byte = backend_->next_reply_byte();
    heard_from_backend();
    return ending_ ? -1 : byte;
}

// A reply typed on the screen: the keys in the buffer edit it, the cursor blinks meanwhile.
std::string session::read_line_on_screen() {
    line_editor editor(text);
    editing_ = cursor_on_ = true;
    present(text.cursor_rows());
    auto next_blink = std::chrono::steady_clock::now() + cursor_blink;
    std::string line;
    for (;;) {
        bool typed = false;
        while (line.empty()) {
            const auto key = keys_.take();
            if (!key) break;
            typed = true;
            switch (key->kind) {
                case key_kind::text: editor.type(static_cast<unsigned char>(key->code)); break;
                case key_kind::backspace: editor.backspace(); break;
                case key_kind::escape: editor.clear(); break;
                case key_kind::enter: line = editor.enter(); break;
                case key_kind::other: break;  // a key without a character is no part of a reply
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (typed || now >= next_blink) {
            // Typing shows the cursor at once; otherwise it blinks.
            cursor_on_ = typed || !cursor_on_;
            next_blink = now + cursor_blink;
            present(text.cursor_rows());
        }
        if (!line.empty() || ending_) break;
        backend_->wait_for_events(std::chrono::ceil<std::chrono::milliseconds>(next_blink - now), keys_);
        heard_from_backend();
    }
    editing_ = false;
    present(text.cursor_rows());
    return ending_ ? std::string() : line;
}

int session::read_key() {
    if (ending_) return -1;
    asked_for_key_ = true;
    enter_stage(stage::waiting_for_key);
    present(row_band::whole());
    if (backend_->keeps_dialogue_as_text()) {
        last_key_ = backend_->read_key(replies_.take_pending());
        heard_from_backend();
    } else {
        // As on the PC, getch reads the keyboard itself, not what a reply left in its line.
        last_key_ = read_key_on_screen();
    }
    return last_key_;
}

int session::read_key_on_screen() {
    for (;;) {
        if (const auto key = keys_.take()) return key->code;
        if (ending_) return -1;
        backend_->wait_for_events(longest_key_wait, keys_);
        heard_from_backend();
    }
}

}  // namespace platform
