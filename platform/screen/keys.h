#pragma once
// Key presses as a backend reports them to the run, and the keyboard buffer that keeps them
// until the run reads them, as the PC's did.
#include <cstddef>
#include <deque>
#include <optional>

namespace platform {

enum class key_kind {
    text,       // a character typed (Latin-1)
    enter,      // ends a reply
    backspace,  // takes back a character of a reply
    escape,     // takes back the whole reply
    other,      // any other key that counts as a key press (arrows, function keys, Ctrl+letter)
};

// Which arrow an `other` key is, if one: the arrows look about a view.
enum class arrow_key { none, left, right, up, down };

struct key_event {
    key_kind kind;
    int code;  // what getch gives for it: the character, 13 for Enter, 8, 27, or 0
    arrow_key arrow = arrow_key::none;
    int function = 0;  // a function key's number (F1 is 1), or 0
};

// The run's keyboard buffer, which the session fills with the keys its backend reported: one
// event a key press. It holds as many as the PC's buffer did, more or less; keys beyond that
// are dropped, as the PC beeped and dropped them.
class key_buffer {
public:
    static constexpr std::size_t size = 64;

    void push(key_event key) {
        if (keys_.size() < size) keys_.push_back(key);
    }
    std::optional<key_event> take() {
        if (keys_.empty()) return std::nullopt;
        const key_event key = keys_.front();
        keys_.pop_front();
        return key;
    }
    bool empty() const { return keys_.empty(); }
    std::size_t waiting() const { return keys_.size(); }

private:
    std::deque<key_event> keys_;
};

}  // namespace platform
