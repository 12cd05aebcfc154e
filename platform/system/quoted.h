#pragma once
// Names and arguments as messages and titles show them: whatever a file name holds (an escape
// sequence that would set the terminal's title, a line end that would break the message's
// line, bytes that are not UTF-8), the message shows it and never sends it.
#include <string>
#include <string_view>

namespace platform {

// In single quotes, with control characters, bytes that are not UTF-8, the quote and the
// backslash written as C escapes: 'x\033]0;t\a.png', 'it\'s', 'a\nb'. Printable UTF-8 stays as
// it is ('bäume-€.png'), and so does a backslash on Windows, where it separates folders
// ('C:\Users\me\tree.png').
std::string quoted(std::string_view text);

// The same, but as it is, without quotes, where nothing needs escaping (a title's
// "saved /home/me/fractal-tree-003.png").
std::string shown(std::string_view text);

}  // namespace platform
