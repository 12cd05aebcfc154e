// The dialogue on the screen itself, as the PC had it: the text is drawn in the font, replies
// are typed into the line editor from the keyboard buffer with a blinking cursor, and getch
// takes the next key from the buffer.
#include "platform/session/dialogue.h"

#include "platform/screen/text.h"

namespace platform {

namespace {

constexpr auto cursor_blink = std::chrono::milliseconds(267);  // the cursor's on and off times
// A wait for a key is cut into pieces this long, so that the run sees a close request.
constexpr auto longest_key_wait = std::chrono::milliseconds(500);

class screen_dialogue final : public dialogue {
public:
    screen_dialogue(dialogue_host& host, screen_pixels& screen) : host_(host), console_(screen) {}

    void write(std::string_view text) override {
        console_.write(text);
        host_.present({});
    }

    int next_reply_byte() override {
        return lines_.next_byte([this] { return read_line(); });
    }

    // As on the PC, getch reads the keyboard itself, not what a reply left in its line.
    int read_key(reply_reader& /*replies*/) override {
        for (;;) {
            if (const auto key = keys.take()) return key->code;
            if (host_.ending()) return -1;
            wait_for_keys(longest_key_wait);
        }
    }

    void home() override { console_.home(); }

    row_band take_changed() override { return console_.take_changed(); }

    const screen_pixels& shown(const screen_pixels& screen) override {
        if (!editing_ || !cursor_on_ || !host_.display().has_keyboard()) return screen;
        // The cursor is drawn on a copy, so that the screen itself never holds it.
        with_cursor_ = screen;
        console_.draw_cursor(with_cursor_);
        return with_cursor_;
    }

private:
    void wait_for_keys(std::chrono::milliseconds longest) { host_.wait_for_events(longest); }

    // A reply typed on the screen: the keys in the buffer edit it, the cursor blinks meanwhile.
    std::string read_line() {
        line_editor editor(console_);
        editing_ = cursor_on_ = true;
        host_.present(console_.cursor_rows());
        auto next_blink = std::chrono::steady_clock::now() + cursor_blink;
        std::string line;
        for (;;) {
            bool typed = false;
            while (line.empty()) {
                const auto key = keys.take();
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
                host_.present(console_.cursor_rows());
            }
            if (!line.empty() || host_.ending()) break;
            wait_for_keys(std::chrono::ceil<std::chrono::milliseconds>(next_blink - now));
        }
        editing_ = false;
        host_.present(console_.cursor_rows());
        return host_.ending() ? std::string() : line;
    }

    dialogue_host& host_;
    text_console console_;
    typed_lines lines_;
    bool editing_ = false, cursor_on_ = false;  // a reply is being typed; the cursor is shown
    screen_pixels with_cursor_{};
};

}  // namespace

std::unique_ptr<dialogue> make_screen_dialogue(dialogue_host& host, screen_pixels& screen) {
    return std::make_unique<screen_dialogue>(host, screen);
}

}  // namespace platform
