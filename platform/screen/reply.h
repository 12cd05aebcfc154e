#pragma once
// Reading a reply the way "%d" does: white space (line ends too) skipped, an optional sign,
// decimal digits, stopping at the first other character, which is left for the next read.
#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

// The largest magnitude a reply keeps; digits beyond it are read and dropped.
constexpr std::int64_t reply_limit = 4294967295;

class reply_reader {
public:
    // `next_byte` gives the next byte of the input, or -1 at its end.
    explicit reply_reader(std::function<int()> next_byte) : next_byte_(std::move(next_byte)) {}

    // The number typed, clamped to +-reply_limit; nothing when the input holds no number here
    // (the rest of that line is then consumed) or has ended.
    std::optional<std::int64_t> read_number();

    // The byte the last read stopped at and left unread, or -1; it is no longer held after this.
    int take_pending();

    // Whether the input has ended.
    bool ended() const { return ended_ && pending_ == no_byte; }

private:
    int take();
    void skip_line(int c);

    std::function<int()> next_byte_;
    int pending_ = no_byte;
    bool ended_ = false;
    static constexpr int no_byte = -2;
};

}  // namespace platform
