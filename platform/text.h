#pragma once
// The text console of the graphics mode: 80 columns by 25 rows of 8 x 14 character cells.
namespace platform {

constexpr short text_rows = 25;
constexpr short text_columns = 80;

struct text_cursor {
    int row = 0, column = 0;
};

extern text_cursor cursor;

void text_cursor_home();

}  // namespace platform
