/*
 * Draws text straight into the screen's pixels and edits a reply line on top of it. write moves
 * the cursor through draw_character and next_row, and the rows touched gather in changed_ until
 * take_changed empties it. line_editor echoes each edit through write, which keeps its string and
 * the screen in step.
 */
#include "platform/screen/text.h"

#include <algorithm>
#include <cstring>

#include "platform/screen/font.h"

namespace platform {

static_assert(text_rows * font_cell_height == screen_height && text_columns * font_cell_width == screen_width);

void text_console::draw_character(unsigned char c) {
    for (int line = 0; line < font_cell_height; ++line) {
        const unsigned bits = font_glyphs[c][line];
        std::uint8_t* pixel =
            &screen_at(pixels_, cursor.column * font_cell_width, cursor.row * font_cell_height + line);
        // Bit 7 is the leftmost dot: 0xC0 lights dots 0 and 1. Unlit dots are written as 0, so a
        // character replaces what its cell held.
        for (int dot = 0; dot < font_cell_width; ++dot) pixel[dot] = (bits & (0x80u >> dot)) ? text_colour : 0;
    }
    changed_.add(cursor_rows());
}

void text_console::next_row() {
    cursor.column = 0;
    if (++cursor.row < text_rows) return;
    // Past the bottom: the whole screen goes up a text row.
    const std::size_t row_bytes = static_cast<std::size_t>(screen_width) * font_cell_height;
    // Source and destination overlap, hence memmove. The top 640 * 14 = 8960 bytes are lost and as
    // many are cleared at the bottom.
    std::memmove(pixels_.data(), pixels_.data() + row_bytes, pixels_.size() - row_bytes);
    std::fill(pixels_.end() - static_cast<std::ptrdiff_t>(row_bytes), pixels_.end(), 0);
    cursor.row = text_rows - 1;
    changed_.add(row_band::whole());
}

void text_console::write(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // The cursor's old row changes too: it is drawn there while a reply is typed.
        changed_.add(cursor_rows());
        if (c == '\n') {
            next_row();
        } else if (c == '\r') {
            cursor.column = 0;
        } else if (c == '\b') {
            if (cursor.column > 0)
                --cursor.column;
            else if (cursor.row > 0)
                cursor = {cursor.row - 1, text_columns - 1};
        } else {
            draw_character(c);
            // Wrapping is immediate: a character drawn in column 79 of the bottom row already
            // scrolls the screen.
            if (++cursor.column == text_columns) next_row();
        }
        changed_.add(cursor_rows());
    }
}

row_band text_console::take_changed() {
    const row_band changed = changed_;
    // The empty band is first = 350, end = 0, so the next add takes the other band's bounds as
    // they are.
    changed_ = {};
    return changed;
}

row_band text_console::cursor_rows() const {
    return {cursor.row * font_cell_height, (cursor.row + 1) * font_cell_height};
}

void text_console::draw_cursor(screen_pixels& shown) const {
    for (int line = font_cell_height - 2; line < font_cell_height; ++line)
        for (int dot = 0; dot < font_cell_width; ++dot)
            screen_at(shown, cursor.column * font_cell_width + dot, cursor.row * font_cell_height + line) = text_colour;
}

void line_editor::type(unsigned char c) {
    const bool printable = (c >= 0x20 && c < 0x7F) || c >= 0xA0;
    if (!printable || line_.size() >= max_length) return;
    line_.push_back(static_cast<char>(c));
    console_.write(std::string_view(&line_.back(), 1));
}

void line_editor::backspace() {
    if (line_.empty()) return;
    line_.pop_back();
    // Step back, blank the cell, step back again. This also works across a wrap, because write
    // takes '\b' in column 0 to column 79 of the row above.
    console_.write("\b \b");
}

void line_editor::clear() {
    while (!line_.empty()) backspace();
}

std::string line_editor::enter() {
    console_.write("\n");
    std::string done = std::move(line_);
    // A moved-from string has unspecified contents, so the next line needs this to start empty.
    line_.clear();
    done.push_back('\n');
    return done;
}

}  // namespace platform
