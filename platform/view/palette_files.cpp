/*
 * Turns the text of a map file or a gradient file into a 256-entry palette, or into the reason it
 * cannot be read. Both readers go the same way: lines_of cuts the text, first_words and number_of
 * take a line apart, each colour becomes a `placed` stop, and stretched fills the entries between
 * the stops. The first bad line ends the reading through refused, with its number and a message.
 * Lines and words are views into the caller's text, which must stay in place until the reader
 * returns.
 */
#include "platform/view/palette_files.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <vector>

namespace platform {

namespace {

using colour = std::array<std::uint8_t, 3>;

// A colour placed on a line from 0 to `last`.
struct placed {
    double at;
    colour rgb;
};

// 256 colours on straight lines between `stops` (in order, none after the last), which lie
// on 0 to `last`: before the first and after the last, theirs.
tone_palette stretched(const std::vector<placed>& stops, double last, const std::string& name) {
    tone_palette palette;
    palette.name = name;
    palette.from_file = true;
    // The first stop at or past the entry's position. It only moves forward, as positions rise
    // with the entry, so the stops must be sorted, and there must be at least one.
    std::size_t next = 0;
    for (int entry = 0; entry < palette_entries; ++entry) {
        // Entry 0 lies at 0 and entry 255 at `last`: on a gradient's 0 to 399, entry 85 lies at
        // 133. A map of one colour has `last` 0, so all its entries lie on that colour.
        const double at = entry * last / (palette_entries - 1);
        while (next < stops.size() && stops[next].at < at) ++next;
        colour& out = palette.entries[static_cast<std::size_t>(entry)];
        if (next == 0 || next == stops.size()) {
            out = stops[next == 0 ? 0 : stops.size() - 1].rgb;
            continue;
        }
        const placed &from = stops[next - 1], &to = stops[next];
        // The divisor is above zero even where two stops share a place, since from.at < at <=
        // to.at here. Between stops at 0 and 2, a position of 0.5 gives t = 0.25.
        const double t = (at - from.at) / (to.at - from.at);
        for (std::size_t channel = 0; channel < 3; ++channel)
            out[channel] =
                static_cast<std::uint8_t>(std::lround(from.rgb[channel] + t * (to.rgb[channel] - from.rgb[channel])));
    }
    return palette;
}

// Blank lines are kept, so that a line's index plus one is its number in the file. A newline at
// the very end adds no further line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    // A file an editor saved as UTF-8 with its mark: the mark is no part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// A whole number of digits alone, up to `most`; none for anything else.
std::optional<std::uint32_t> number_of(std::string_view digits, std::uint32_t most) {
    // Nine digits stay below 2^32, so stoul can neither overflow nor throw. A sign or a point is
    // no digit and refuses the word.
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    const auto number = static_cast<std::uint32_t>(std::stoul(std::string(digits)));
    if (number > most) return std::nullopt;
    return number;
}

// The first `count` words of a line, apart by whitespace (fewer where it has fewer).
std::vector<std::string_view> first_words(std::string_view line, std::size_t count) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (words.size() < count) {
        while (at < line.size() && is_space(line[at])) ++at;
        if (at == line.size()) break;
        const std::size_t start = at;
        while (at < line.size() && !is_space(line[at])) ++at;
        words.push_back(line.substr(start, at - start));
    }
    return words;
}

// A line as a message quotes it: without the spaces about it, and cut where it is long.
std::string shown(std::string_view text) {
    constexpr std::size_t longest = 40;
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    std::string quoted(1, '\'');
    quoted.append(text.substr(0, longest)).append(text.size() > longest ? "...'" : "'");
    return quoted;
}

palette_read refused(int line, std::string why) { return {nullptr, line, std::move(why)}; }

}  // namespace

palette_read palette_of_map(std::string_view text, const std::string& name) {
    std::vector<placed> stops;
    const std::vector<std::string_view> lines = lines_of(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const int line = static_cast<int>(n) + 1;
        const std::vector<std::string_view> words = first_words(lines[n], 3);
        if (words.empty()) continue;  // a blank line, as at a file's end
        // Tested after blank lines are skipped, so a file of 256 colours may still end in blank
        // lines.
        if (stops.size() == palette_entries) return refused(line, "more than 256 colours");
        colour rgb{};
        for (std::size_t channel = 0; channel < 3; ++channel) {
            const auto number = channel < words.size() ? number_of(words[channel], 255) : std::nullopt;
            if (!number)
                return refused(line, "needs three numbers from 0 to 255 (red, green, blue), not " + shown(lines[n]));
            rgb[channel] = static_cast<std::uint8_t>(*number);
        }
        // A colour's position is its index among the colours. With 256 of them `last` is 255, and
        // each entry lands on its own colour unchanged.
        stops.push_back({static_cast<double>(stops.size()), rgb});
    }
    if (stops.empty()) return refused(0, "holds no colours (a line of red, green and blue each)");
    const auto last = static_cast<double>(stops.size() - 1);
    return {std::make_shared<const tone_palette>(stretched(stops, last, name))};
}

palette_read palette_of_gradient(std::string_view text, const std::string& name) {
    constexpr std::uint32_t last_index = 399, most_colour = 0xffffff;
    std::vector<placed> stops;
    const std::vector<std::string_view> lines = lines_of(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const int line = static_cast<int>(n) + 1;
        const std::string_view words = lines[n];
        // The first gradient's entries end with its closing brace.
        if (!stops.empty() && words.find('}') != std::string_view::npos) break;
        if (words.find("index=") == std::string_view::npos) continue;
        std::optional<std::uint32_t> index, rgb;
        for (const std::string_view word : first_words(words, words.size())) {
            if (word.rfind("index=", 0) == 0) index = number_of(word.substr(6), last_index);
            if (word.rfind("color=", 0) == 0) rgb = number_of(word.substr(6), most_colour);
        }
        if (!index || !rgb)
            return refused(line, "needs index=N (0-399) and color=N (0-16777215, blue * 65536 + green * 256 + red), "
                                 "not " +
                                     shown(words));
        // Red is the lowest byte, the reverse of 0xRRGGBB: 255 is pure red and 16711680 (0xff0000)
        // pure blue.
        stops.push_back({static_cast<double>(*index),
                         {static_cast<std::uint8_t>(*rgb & 0xff), static_cast<std::uint8_t>(*rgb >> 8 & 0xff),
                          static_cast<std::uint8_t>(*rgb >> 16)}});
    }
    if (stops.empty()) return refused(0, "holds no gradient entries (index=N color=N)");
    // Entries may come in any order, but stretched needs them rising. Being stable, the sort keeps
    // entries of one index in file order, which makes a sharp step from the first one's colour to
    // the last one's.
    std::stable_sort(stops.begin(), stops.end(), [](const placed& a, const placed& b) { return a.at < b.at; });
    return {std::make_shared<const tone_palette>(stretched(stops, last_index, name))};
}

bool names_gradient_file(std::string_view path) {
    // For a shorter path the unsigned size() - 4 would wrap round, and substr would throw.
    if (path.size() < 4) return false;
    std::string ending(path.substr(path.size() - 4));
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ending == ".ugr";
}

}  // namespace platform
