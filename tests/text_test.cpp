#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/screen.h"
#include "platform/text.h"

namespace {

// What the cell at (row, column) shows: the character whose glyph it holds in colour 7, '?'
// for anything else.
char cell(int row, int column) {
    for (int c = 32; c < 127; ++c) {
        bool same = true;
        for (int line = 0; line < platform::font_cell_height && same; ++line)
            for (int dot = 0; dot < platform::font_cell_width && same; ++dot) {
                const bool lit = platform::font_glyphs[c][line] & (0x80 >> dot);
                same = platform::screen_at(column * 8 + dot, row * 14 + line) == (lit ? 7 : 0);
            }
        if (same) return static_cast<char>(c);
    }
    return '?';
}

std::string row_text(int row, int length) {
    std::string text;
    for (int column = 0; column < length; ++column) text += cell(row, column);
    return text;
}

class text_console : public ::testing::Test {
protected:
    void SetUp() override { platform::_setvideomode(16); }
};

TEST_F(text_console, the_font_has_distinct_printable_glyphs) {
    EXPECT_NE(platform::font_glyphs[static_cast<unsigned char>('A')][7], 0);
    for (int c = 33; c < 127; ++c)
        for (int other = c + 1; other < 127; ++other)
            ASSERT_NE(std::memcmp(platform::font_glyphs[c], platform::font_glyphs[other], 14), 0) << char(c) << char(other);
}

TEST_F(text_console, writes_prompts_in_grey_from_the_top_left) {
    platform::text_write("Enter: ");
    EXPECT_EQ(row_text(0, 8), "Enter:  ");
    EXPECT_EQ(platform::cursor.row, 0);
    EXPECT_EQ(platform::cursor.column, 7);
    for (auto pixel : platform::screen) ASSERT_TRUE(pixel == 0 || pixel == 7);
}

TEST_F(text_console, echoes_edits_and_ends_lines) {
    platform::text_write("> ");
    platform::line_editor editor;
    for (char c : std::string("15x")) editor.type(static_cast<unsigned char>(c));
    editor.type('\t');  // not printable: ignored
    editor.backspace();
    EXPECT_EQ(editor.line(), "15");
    EXPECT_EQ(row_text(0, 6), "> 15  ");
    EXPECT_EQ(editor.enter(), "15\n");
    EXPECT_EQ(editor.line(), "");
    EXPECT_EQ(platform::cursor.row, 1);
    EXPECT_EQ(platform::cursor.column, 0);
    editor.backspace();  // nothing to take back: the prompt stays
    EXPECT_EQ(row_text(0, 4), "> 15");
    EXPECT_EQ(platform::cursor.row, 1);
}

TEST_F(text_console, a_line_holds_at_most_127_characters_and_backspace_crosses_rows) {
    platform::line_editor editor;
    for (int n = 0; n < 200; ++n) editor.type(static_cast<unsigned char>('0' + n % 10));
    EXPECT_EQ(editor.line().size(), 127u);
    EXPECT_EQ(platform::cursor.row, 1);
    EXPECT_EQ(platform::cursor.column, 47);
    for (int n = 0; n < 48; ++n) editor.backspace();
    EXPECT_EQ(platform::cursor.row, 0);
    EXPECT_EQ(platform::cursor.column, 79);
    EXPECT_EQ(row_text(1, 3), "   ");
    EXPECT_EQ(cell(0, 79), ' ');
    EXPECT_EQ(cell(0, 78), '8');
    EXPECT_EQ(editor.line().size(), 79u);
}

TEST_F(text_console, scrolls_the_screen_up_a_row_past_the_bottom) {
    platform::_setcolor(4);
    platform::_setpixel(100, 20);  // a dot in the second text row, which scrolls with the text
    for (int row = 0; row < 25; ++row) platform::text_write(std::string(1, static_cast<char>('A' + row)) + "\n");
    EXPECT_EQ(cell(0, 0), 'B');
    EXPECT_EQ(cell(23, 0), 'Y');
    EXPECT_EQ(row_text(24, 80), std::string(80, ' '));
    EXPECT_EQ(platform::cursor.row, 24);
    EXPECT_EQ(platform::screen_at(100, 6), 4);
    platform::text_write(std::string(80, 'z'));  // the last column wraps, and scrolls once more
    EXPECT_EQ(cell(23, 79), 'z');
    EXPECT_EQ(platform::cursor.row, 24);
    EXPECT_EQ(platform::cursor.column, 0);
}

TEST_F(text_console, the_clear_wipes_text_and_sends_the_cursor_home) {
    platform::text_write("Enter the color (1-15) you wish to use: 14\n");
    platform::_clearscreen(0);
    EXPECT_EQ(platform::screen, platform::screen_pixels{});
    platform::text_write("x");
    EXPECT_EQ(cell(0, 0), 'x');
}

}  // namespace
