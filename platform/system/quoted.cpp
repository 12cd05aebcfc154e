#include "platform/system/quoted.h"

#include <cstdio>

namespace platform {

namespace {

// On Windows a backslash separates a path's folders, and is shown as it is; elsewhere it
// would read as the start of an escape, and is escaped itself.
#if defined(_WIN32)
constexpr bool backslash_is_escaped = false;
#else
constexpr bool backslash_is_escaped = true;
#endif

// Characters that are printable but move the text: the line and paragraph separators, which
// some terminals and viewers break a line at, and the bidirectional controls, which show the
// text after them in another order (a name that reads as another).
struct code_range {
    unsigned long first, last;
};
constexpr code_range moving_characters[] = {
    {0x061C, 0x061C},  // arabic letter mark
    {0x200E, 0x200F},  // left-to-right and right-to-left marks
    {0x2028, 0x2029},  // line and paragraph separators
    {0x202A, 0x202E},  // embeddings, overrides and their end
    {0x2066, 0x2069},  // isolates and their end
};

bool moves_the_text(unsigned long code) {
    for (const code_range& range : moving_characters)
        if (code >= range.first && code <= range.last) return true;
    return false;
}

// The length of the well-formed UTF-8 character of printable text at `at`, or 0: an ASCII
// control character, a C1 control (U+0080 to U+009F, which some terminals take as the start of
// a sequence), a character that moves the text, or a byte that starts no well-formed character.
std::size_t printable_length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t n) { return static_cast<unsigned char>(text[n]); };
    const unsigned char first = byte(at);
    if (first < 0x80) return first >= 0x20 && first != 0x7F ? 1 : 0;
    std::size_t length = first >= 0xF0 && first <= 0xF4 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 && first < 0xE0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    unsigned long code = first & (0xFF >> (length + 1));
    for (std::size_t n = 1; n < length; ++n) {
        if ((byte(at + n) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(at + n) & 0x3F);
    }
    const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;  // overlong, surrogate
    if ((code >= 0x80 && code <= 0x9F) || moves_the_text(code)) return 0;
    return length;
}

bool needs_escaping(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = printable_length(text, at);
        if (length == 0 || text[at] == '\'' || (backslash_is_escaped && text[at] == '\\')) return true;
        at += length;
    }
    return false;
}

}  // namespace

std::string quoted(std::string_view text) {
    std::string out = "'";
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == '\'' || (backslash_is_escaped && c == '\\')) {
            out += '\\';
            out += c;
            ++at;
            continue;
        }
        if (const std::size_t length = printable_length(text, at)) {
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        switch (c) {
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\v': out += "\\v"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default: {
                char octal[8];
                std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
                out += octal;
            }
        }
        ++at;
    }
    return out + "'";
}

std::string shown(std::string_view text) { return needs_escaping(text) ? quoted(text) : std::string(text); }

}  // namespace platform
