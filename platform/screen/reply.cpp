/*
 * Parses numbers from a byte stream with one byte of look-ahead. read_number and skip_line draw
 * their bytes through take, which serves the held byte first and remembers the end of input.
 */
#include "platform/screen/reply.h"

#include <algorithm>

namespace platform {

namespace {

bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

int reply_reader::take() {
    if (pending_ != no_byte) {
        const int c = pending_;
        pending_ = no_byte;
        return c;
    }
    // The end stays the end: a terminal would otherwise wait for more after its end-of-file key.
    if (ended_) return -1;
    const int c = next_byte_();
    if (c < 0) ended_ = true;
    return c;
}

void reply_reader::skip_line(int c) {
    while (c != '\n' && c >= 0) c = take();
}

std::optional<std::int64_t> reply_reader::read_number() {
    int c = take();
    while (is_space(c)) c = take();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = take();
    }
    // A lone sign fails here too. The byte already taken goes to skip_line, so a newline in c ends
    // the skipping without costing the next line.
    if (!is_digit(c)) {
        skip_line(c);
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (; is_digit(c); c = take()) {
        // Testing before multiplying keeps value below 43 billion: 99999999999 stops growing at
        // 9999999999, then is clamped to 4294967295.
        if (value <= reply_limit) value = value * 10 + (c - '0');
    }
    if (c >= 0) pending_ = c;
    value = std::min(value, reply_limit);
    return negative ? -value : value;
}

int reply_reader::take_pending() {
    const int c = pending_ == no_byte ? -1 : pending_;
    pending_ = no_byte;
    return c;
}

}  // namespace platform
