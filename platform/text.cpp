/*
 * Draws characters straight into the shared screen's pixels, at a cursor shared with the rest of
 * the program. Text goes through text_write, which moves the cursor and scrolls when it passes the
 * bottom row. The line editor echoes through it too, so the stored line and the screen change
 * together.
 */
#include "platform/text.h"

#include <algorithm>
#include <cstring>

#include "platform/font.h"
#include "platform/screen.h"

namespace platform {

static_assert(text_rows * font_cell_height == screen_height && text_columns * font_cell_width == screen_width);

text_cursor cursor;

void text_cursor_home() { cursor = {}; }

namespace {

void draw_character(unsigned char c, int row, int column) {
    for (int line = 0; line < font_cell_height; ++line) {
        const unsigned bits = font_glyphs[c][line];
        std::uint8_t* pixel = &screen_at(column * font_cell_width, row * font_cell_height + line);
        // The highest bit is the leftmost dot: 0xC0 lights dots 0 and 1. Clear bits write 0, so a
        // character wipes what its cell held.
        for (int dot = 0; dot < font_cell_width; ++dot) pixel[dot] = (bits & (0x80u >> dot)) ? text_colour : 0;
    }
}

void scroll_up_one_row() {
    const std::size_t row_bytes = static_cast<std::size_t>(screen_width) * font_cell_height;
    // The two ranges overlap, which memcpy does not allow.
    std::memmove(screen.data(), screen.data() + row_bytes, screen.size() - row_bytes);
    std::fill(screen.end() - static_cast<std::ptrdiff_t>(row_bytes), screen.end(), 0);
}

void next_row() {
    cursor.column = 0;
    if (++cursor.row == text_rows) {
        scroll_up_one_row();
        cursor.row = text_rows - 1;
    }
}

}  // namespace

void text_write(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            next_row();
        } else if (c == '\r') {
            cursor.column = 0;
        } else if (c == '\b') {
            // Steps back over a wrap too: row 3, column 0 becomes row 2, column 79. At the top
            // left the cursor stays.
            if (cursor.column > 0) --cursor.column;
            else if (cursor.row > 0) cursor = {cursor.row - 1, text_columns - 1};
        } else {
            draw_character(c, cursor.row, cursor.column);
            if (++cursor.column == text_columns) next_row();
        }
    }
}

void draw_text_cursor(screen_pixels& pixels) {
    for (int line = font_cell_height - 2; line < font_cell_height; ++line)
        for (int dot = 0; dot < font_cell_width; ++dot)
            screen_at_in(pixels, cursor.column * font_cell_width + dot, cursor.row * font_cell_height + line) = text_colour;
}

void line_editor::type(unsigned char c) {
    const bool printable = (c >= 0x20 && c < 0x7F) || c >= 0xA0;
    if (!printable || line_.size() >= max_length) return;
    line_.push_back(static_cast<char>(c));
    text_write(std::string_view(&line_.back(), 1));
}

void line_editor::backspace() {
    if (line_.empty()) return;
    line_.pop_back();
    // Drawing the space moves the cursor on again, hence the second step back.
    text_write("\b \b");
}

void line_editor::clear() {
    while (!line_.empty()) backspace();
}

std::string line_editor::enter() {
    text_write("\n");
    std::string done = std::move(line_);
    // A moved-from string has unspecified contents; the next line must start empty.
    line_.clear();
    done.push_back('\n');
    return done;
}

}  // namespace platform
