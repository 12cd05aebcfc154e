// Fuzz target for what outside bytes reach: the reply reader and the on-screen line editing.
// Whatever the bytes, nothing may crash, read an undefined value, or grow without bound.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/screen/reply.h"
#include "platform/screen/screen.h"
#include "platform/screen/text.h"

namespace {

void require(bool holds) {
    if (!holds) __builtin_trap();
}

void check_cursor(const platform::text_cursor& cursor) {
    require(cursor.row >= 0 && cursor.row < platform::text_rows);
    require(cursor.column >= 0 && cursor.column < platform::text_columns);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The bytes as replies, read until the input ends: every read takes at least one byte.
    std::size_t position = 0;
    platform::reply_reader reader([&] { return position < size ? data[position++] : -1; });
    for (std::size_t reads = 0; !reader.ended(); ++reads) {
        require(reads <= size + 1);
        if (const auto number = reader.read_number())
            require(*number >= -platform::reply_limit && *number <= platform::reply_limit);
    }

    // The bytes as keys typed at a prompt: Backspace, Enter, or a character.
    platform::screen_pixels screen{};
    platform::text_console console(screen);
    console.write("Enter the color (1-15) you wish to use: ");
    platform::line_editor editor(console);
    for (std::size_t n = 0; n < size; ++n) {
        const std::uint8_t key = data[n];
        if (key == '\b' || key == 0x7F) {
            editor.backspace();
        } else if (key == '\r' || key == '\n') {
            const std::string line = editor.enter();
            require(line.size() <= platform::line_editor::max_length + 1 && line.back() == '\n');
        } else {
            editor.type(key);
        }
        require(editor.line().size() <= platform::line_editor::max_length);
        check_cursor(console.cursor);
    }

    // And as text written to the console.
    console.write(std::string(reinterpret_cast<const char*>(data), size));
    check_cursor(console.cursor);
    for (auto pixel : screen) require(pixel == 0 || pixel == platform::text_colour);
    return 0;
}
