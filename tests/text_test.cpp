/*
 * Drives the text console and the line editor, then reads the result back as characters from the
 * pixels. cell() compares a cell's dots with the font's glyphs and row_text() joins such cells
 * into a string, so a test can state what a row shows. Cursor positions are checked beside it, as
 * are the band of changed rows and the cursor drawn on a copy.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/screen/font.h"
#include "platform/screen/screen.h"
#include "platform/screen/text.h"

namespace {

// A console on a screen of its own.
class text_console : public ::testing::Test {
protected:
    // What the cell at (row, column) shows: the character whose glyph it holds in colour 7,
    // '?' for anything else.
    char cell(int row, int column) const {
        // The space is tried first, so an erased cell reads as ' ', which the tests below rely on.
        for (int c = 32; c < 127; ++c) {
            bool same = true;
            for (int line = 0; line < platform::font_cell_height && same; ++line)
                for (int dot = 0; dot < platform::font_cell_width && same; ++dot) {
                    // The high bit of a glyph's byte is its leftmost dot: dot 0 tests 0x80, dot 7
                    // tests 0x01. An unlit dot must be exactly 0, so a stray colour keeps the cell
                    // from matching.
                    const bool lit = platform::font_glyphs[c][line] & (0x80 >> dot);
                    same = platform::screen_at(screen, column * 8 + dot, row * 14 + line) == (lit ? 7 : 0);
                }
            if (same) return static_cast<char>(c);
        }
        return '?';
    }

    std::string row_text(int row, int length) const {
        std::string text;
        for (int column = 0; column < length; ++column) text += cell(row, column);
        return text;
    }

    // Declared in the order they are built: the console takes the screen, and cursor refers into
    // the console.
    platform::screen_pixels screen{};
    platform::text_console console{screen};
    const platform::text_cursor& cursor = console.cursor;
};

TEST_F(text_console, the_font_has_distinct_printable_glyphs) {
    EXPECT_NE(platform::font_glyphs[static_cast<unsigned char>('A')][7], 0);
    // Were two of these glyphs alike, cell() would report the lower code for both.
    for (int c = 33; c < 127; ++c)
        for (int other = c + 1; other < 127; ++other)
            ASSERT_NE(std::memcmp(platform::font_glyphs[c], platform::font_glyphs[other], 14), 0)
                << char(c) << char(other);
}

TEST_F(text_console, writes_prompts_in_grey_from_the_top_left) {
    console.write("Enter: ");
    EXPECT_EQ(row_text(0, 8), "Enter:  ");
    EXPECT_EQ(cursor.row, 0);
    EXPECT_EQ(cursor.column, 7);
    for (auto pixel : screen) ASSERT_TRUE(pixel == 0 || pixel == 7);
}

TEST_F(text_console, echoes_edits_and_ends_lines) {
    console.write("> ");
    platform::line_editor editor(console);
    for (char c : std::string("15x")) editor.type(static_cast<unsigned char>(c));
    editor.type('\t');  // not printable: ignored
    editor.backspace();
    EXPECT_EQ(editor.line(), "15");
    EXPECT_EQ(row_text(0, 6), "> 15  ");
    EXPECT_EQ(editor.enter(), "15\n");
    EXPECT_EQ(editor.line(), "");
    EXPECT_EQ(cursor.row, 1);
    EXPECT_EQ(cursor.column, 0);
    editor.backspace();  // nothing to take back: the prompt stays
    EXPECT_EQ(row_text(0, 4), "> 15");
    EXPECT_EQ(cursor.row, 1);
}

TEST_F(text_console, a_line_holds_at_most_127_characters_and_backspace_crosses_rows) {
    platform::line_editor editor(console);
    for (int n = 0; n < 200; ++n) editor.type(static_cast<unsigned char>('0' + n % 10));
    EXPECT_EQ(editor.line().size(), 127u);
    EXPECT_EQ(cursor.row, 1);
    // 127 characters fill the 80 columns of row 0 and 47 of row 1; the other 73 typed are dropped.
    EXPECT_EQ(cursor.column, 47);
    // 48 steps back take away the 47 on row 1 and the last on row 0. 79 are left, numbered 0 to
    // 78, so the last one showing is 78 % 10, an '8'.
    for (int n = 0; n < 48; ++n) editor.backspace();
    EXPECT_EQ(cursor.row, 0);
    EXPECT_EQ(cursor.column, 79);
    EXPECT_EQ(row_text(1, 3), "   ");
    EXPECT_EQ(cell(0, 79), ' ');
    EXPECT_EQ(cell(0, 78), '8');
    EXPECT_EQ(editor.line().size(), 79u);
}

TEST_F(text_console, scrolls_the_screen_up_a_row_past_the_bottom) {
    platform::screen_at(screen, 100, 20) = 4;  // a dot in the second text row, which scrolls with the text
    for (int row = 0; row < 25; ++row) console.write(std::string(1, static_cast<char>('A' + row)) + "\n");
    EXPECT_EQ(cell(0, 0), 'B');
    EXPECT_EQ(cell(23, 0), 'Y');
    EXPECT_EQ(row_text(24, 80), std::string(80, ' '));
    EXPECT_EQ(cursor.row, 24);
    EXPECT_EQ(platform::screen_at(screen, 100, 6), 4);
    console.write(std::string(80, 'z'));  // the last column wraps, and scrolls once more
    EXPECT_EQ(cell(23, 79), 'z');
    EXPECT_EQ(cursor.row, 24);
    EXPECT_EQ(cursor.column, 0);
}

TEST_F(text_console, says_which_rows_it_changed) {
    EXPECT_TRUE(console.take_changed().empty());
    console.write("Enter: ");
    platform::row_band changed = console.take_changed();
    EXPECT_EQ(changed.first, 0);
    EXPECT_EQ(changed.end, 14);
    console.write("\n\n5");
    changed = console.take_changed();
    EXPECT_EQ(changed.first, 0);  // the row the cursor left, where it was drawn
    EXPECT_EQ(changed.end, 3 * 14);
    EXPECT_TRUE(console.take_changed().empty());
    console.cursor = {24, 0};
    console.write("\n");  // a scroll moves every row
    changed = console.take_changed();
    EXPECT_EQ(changed.first, 0);
    EXPECT_EQ(changed.end, platform::screen_height);
}

TEST_F(text_console, the_cursor_is_drawn_on_a_copy_under_its_cell) {
    console.write("ab");
    platform::screen_pixels shown = screen;
    console.draw_cursor(shown);
    for (int column = 0; column < 640; ++column)
        for (int row = 0; row < 350; ++row) {
            // After "ab" the cursor stands in column 2, dots 16 to 23, and takes the last two of
            // the cell's 14 lines.
            const bool under_cursor = column >= 16 && column < 24 && (row == 12 || row == 13);
            ASSERT_EQ(platform::screen_at(shown, column, row),
                      under_cursor ? 7 : platform::screen_at(screen, column, row));
        }
}

}  // namespace
