#pragma once
// The text console of the graphics mode: 80 columns by 25 rows of 8 x 14 character cells,
// drawn onto the screen itself in light grey, as the PC wrote text in graphics mode; and the
// line input that echoes on it.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/screen/screen.h"

namespace platform {

constexpr short text_rows = 25;
constexpr short text_columns = 80;
constexpr int text_colour = 7;

struct text_cursor {
    int row = 0, column = 0;
};

// The console over one screen: where its cursor stands, and which rows it has changed.
class text_console {
public:
    explicit text_console(screen_pixels& pixels) : pixels_(pixels) {}

    void home() { cursor = {}; }

    // Writes text at the cursor: '\n' goes to the start of the next row, '\r' to the start of
    // this one, '\b' one cell back; other characters are drawn and the cursor moves on, to the
    // next row after the last column. Going below the bottom row scrolls the whole screen up a
    // row.
    void write(std::string_view text);

    // The screen rows written since the last call.
    row_band take_changed();
    // The rows of the cursor's text row.
    row_band cursor_rows() const;

    // Draws the text cursor, an underline in the cursor's cell, onto `shown` (a copy of the
    // screen being shown while a reply is typed).
    void draw_cursor(screen_pixels& shown) const;

    text_cursor cursor;

private:
    void draw_character(unsigned char c);
    void next_row();

    screen_pixels& pixels_;
    row_band changed_;
};

// The line input of the console: what is typed echoes at the cursor and joins the line,
// Backspace takes back the last character, Esc the whole line, Enter ends it.
class line_editor {
public:
    static constexpr std::size_t max_length = 127;

    explicit line_editor(text_console& console) : console_(console) {}

    // A typed character; ignored when the line is full or it is not printable.
    void type(unsigned char c);
    void backspace();
    // Takes back the whole line typed so far (Esc).
    void clear();
    // Ends the line (the cursor goes to the next row) and returns it, with its '\n'.
    std::string enter();

    const std::string& line() const { return line_; }

private:
    text_console& console_;
    std::string line_;
};

// The reply lines read from a keyboard, handed to scanf a byte at a time.
class typed_lines {
public:
    // The next byte of the line being read, asking `read_line` for a new line (ended with
    // '\n') once this one is used up; -1 when it gives none (the run is ending).
    template <typename ReadLine>
    int next_byte(ReadLine read_line) {
        if (position_ == line_.size()) {
            line_ = read_line();
            position_ = 0;
        }
        if (line_.empty()) return -1;
        return static_cast<unsigned char>(line_[position_++]);
    }

private:
    std::string line_;
    std::size_t position_ = 0;
};

}  // namespace platform
