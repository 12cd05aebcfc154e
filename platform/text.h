#pragma once
// The text console of the graphics mode: 80 columns by 25 rows of 8 x 14 character cells,
// drawn onto the screen itself in light grey, as the PC wrote text in graphics mode.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace platform {

constexpr short text_rows = 25;
constexpr short text_columns = 80;
constexpr int text_colour = 7;

struct text_cursor {
    int row = 0, column = 0;
};

extern text_cursor cursor;

void text_cursor_home();

// Writes text at the cursor: '\n' goes to the start of the next row, '\r' to the start of
// this one, '\b' one cell back; other characters are drawn and the cursor moves on, to the
// next row after the last column. Going below the bottom row scrolls the whole screen up a row.
void text_write(std::string_view text);

// Draws the text cursor, an underline in the cursor's cell, onto `pixels` (a copy of the screen
// being shown while a reply is typed).
void draw_text_cursor(screen_pixels& pixels);

// The line input of the console: what is typed echoes at the cursor and joins the line,
// Backspace takes back the last character, Enter ends the line.
class line_editor {
public:
    static constexpr std::size_t max_length = 127;

    // A typed character; ignored when the line is full or it is not printable.
    void type(unsigned char c);
    void backspace();
    // Takes back the whole line typed so far (Esc).
    void clear();
    // Ends the line (the cursor goes to the next row) and returns it, with its '\n'.
    std::string enter();

    const std::string& line() const { return line_; }

private:
    std::string line_;
};

}  // namespace platform
