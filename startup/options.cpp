#include "startup/options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

#include "platform/output/video.h"
#include "platform/system/quoted.h"
#include "platform/view/palette_files.h"
#include "platform/view/palettes.h"
#include "platform/view/shading.h"
#include "platform/view/view.h"
#include "startup/backends.h"
#include "startup/option_table.h"
#include "startup/system.h"

namespace startup {

namespace {

// Two spaces at least part a name from its words, so the left side fits up to 16 characters: "
// --save-scale N" just does, while "  --terminal-graphics KIND" moves its words to the next line.
constexpr std::size_t help_column = 18;  // where the words of --help's lines start

// A whole number from `least` to `most` as typed (digits only, leading zeros or not), or nothing.
std::optional<std::uint64_t> whole_number(const std::string& value, std::uint64_t least, std::uint64_t most) {
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const std::size_t first_digit = std::min(value.find_first_not_of('0'), value.size() - 1);
    if (value.size() - first_digit > 19) return std::nullopt;
    const std::uint64_t number = std::stoull(value.substr(first_digit));
    if (number < least || number > most) return std::nullopt;
    return number;
}

// How many letters must be added, dropped, changed or swapped with their neighbour to make
// one word the other.
std::size_t edits_between(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// "unknown option", with the option nearest to what was typed where one is near (two edits).
std::string unknown_option(const std::string& argument, const std::string& name) {
    std::string message = "unknown option " + platform::quoted(argument);
    const char* nearest = nullptr;
    // Starting at 3 lets through names at most two edits away. The strict comparison below gives a
    // tie to the earlier row.
    std::size_t fewest = 3;
    for (const option_spec& option : option_table()) {
        const std::size_t edits = edits_between(name, option.name);
        if (edits < fewest) fewest = edits, nearest = option.name;
    }
    if (nearest) message += std::string("; did you mean '") + nearest + "'?";
    return message;
}

// Whether a file's name ends in `ending`, in any case.
bool ends_in(const std::string& path, const std::string& ending) {
    // Without this the subtraction would wrap round and substr would throw.
    if (path.size() < ending.size()) return false;
    std::string end = path.substr(path.size() - ending.size());
    // The cast matters for bytes above 127, as in UTF-8 names: tolower is undefined for negative
    // values other than EOF.
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ending;
}

// What an option that takes a value says when it has none.
std::string missing_value(const option_spec& option) {
    const char* what = option.kind == value_kind::whole_number || option.kind == value_kind::decimal ? "a number"
                       : option.kind == value_kind::file_name                                        ? "a file name"
                                                                                                     : "a value";
    return "option " + platform::quoted(option.name) + " needs " + what;
}

// What --view says of a rectangle, as given or as widened, that lies beyond a view's bounds.
std::string beyond_bounds(const std::string& name, const std::string& rectangle) {
    char bounds[96];
    std::snprintf(bounds, sizeof bounds, "at most %g across and down, with every coordinate from %.0f to %.0f",
                  platform::widest_view, -platform::farthest_coordinate, platform::farthest_coordinate);
    return "option " + name + " needs a rectangle " + bounds + ", not " + rectangle;
}

// Why `value` is no value for `option`, or nothing when it is one.
std::optional<std::string> refused_value(const option_spec& option, const std::string& value) {
    const std::string name = platform::quoted(option.name);
    switch (option.kind) {
        case value_kind::whole_number:
            if (whole_number(value, option.least, option.most)) return std::nullopt;
            return "option " + name + " needs a whole number from " + std::to_string(option.least) + " to " +
                   std::to_string(option.most) + ", not " + platform::quoted(value);
        case value_kind::choice: {
            // The choices a row has, the rest of its slots empty: "a, b or c".
            std::string listed;
            std::size_t count = 0;
            for (const char* choice : option.choices) count += choice != nullptr;
            for (std::size_t n = 0; n < count; ++n) {
                if (value == option.choices[n]) return std::nullopt;
                listed += (n == 0 ? "" : n + 1 == count ? " or " : ", ") + std::string(option.choices[n]);
            }
            return "option " + name + " takes " + listed + ", not " + platform::quoted(value);
        }
        case value_kind::size: {
            const auto by = value.find('x');
            if (by != std::string::npos &&
                whole_number(value.substr(0, by), 1, static_cast<std::uint64_t>(option.most_columns)) &&
                whole_number(value.substr(by + 1), 1, static_cast<std::uint64_t>(option.most_rows)))
                return std::nullopt;
            return "option " + name + " needs " + option.value_name + ", up to " + std::to_string(option.most_columns) +
                   "x" + std::to_string(option.most_rows) + " " + option.units + ", not " + platform::quoted(value);
        }
        case value_kind::decimal: {
            const auto number = platform::read_decimal(value);
            if (number && *number >= option.lowest && *number <= option.highest) return std::nullopt;
            char range[64];
            std::snprintf(range, sizeof range, "%g to %g", option.lowest, option.highest);
            return "option " + name + " needs a number from " + range + ", not " + platform::quoted(value);
        }
        case value_kind::rectangle: {
            const auto rect = platform::read_rect(value);
            if (!rect)
                return "option " + name + " needs four numbers, " + option.value_name + ", not " +
                       platform::quoted(value);
            if (!(rect->x0 < rect->x1 && rect->y0 < rect->y1))
                return "option " + name + " needs a rectangle with an area (X0 < X1 and Y0 < Y1), not " +
                       platform::quoted(value);
            if (!platform::within_bounds(*rect)) return beyond_bounds(name, platform::quoted(value));
            return std::nullopt;
        }
        case value_kind::palette: {
            // A name it knows, or a file of a kind it reads (read once every option is in).
            if (platform::is_palette_name(value) || ends_in(value, ".map") || platform::names_gradient_file(value))
                return std::nullopt;
            std::string listed;
            for (const std::string_view palette : platform::palette_names()) listed.append(palette).append(", ");
            return "option " + name + " takes " + listed + "or a .map or .ugr file, not " + platform::quoted(value);
        }
        case value_kind::file_name:
        case value_kind::none: return std::nullopt;  // a file's name is checked once every option is in
    }
    return std::nullopt;
}

// Why a file option's name cannot be written, or nothing.
std::optional<std::string> refused_file(const option_spec& option, const std::string& path) {
    const std::string name = platform::quoted(option.name);
    if (path.empty()) return "option " + name + " needs a file name";
    if (path == "-")
        return "option " + name +
               " writes a file, not standard output: name one (or /dev/stdout, with --headless the prompts go there "
               "too)";
    if (option.file_ending && !ends_in(path, option.file_ending))
        return "option " + name + " writes " + option.file_holds + ": its name must end in " + option.file_ending +
               ", not " + platform::quoted(path);
    return std::nullopt;
}

// What the options given ask of one another, once all are in.
std::optional<std::string> refused_together(const options& chosen) {
    for (const option_spec& option : option_table()) {
        if (option.kind != value_kind::file_name) continue;
        if (const auto path = chosen.given.text(option.id))
            if (auto why = refused_file(option, *path)) return why;
    }
    for (const option_spec& option : option_table()) {
        if (option.needs && chosen.given.given(option.id) && !chosen.given.given(*option.needs))
            return "option " + platform::quoted(option.name) + " needs " +
                   platform::quoted(option_row(*option.needs).name) + " too";
    }
    // A view is drawn widened to its picture's shape, which must keep within the bounds too.
    if (const auto rect = chosen.given.text(platform::option_id::view)) {
        const auto [width, height] = view_size(chosen.given);
        const platform::plane_rect shown = platform::fitted_to(*platform::read_rect(*rect), width, height);
        if (!platform::within_bounds(shown))
            return beyond_bounds("'--view'", platform::quoted(*rect) + " (widened to " + platform::rect_text(shown) +
                                                 " to fit " + std::to_string(width) + " x " + std::to_string(height) +
                                                 " pixels)");
    }
    // The tree itself is drawn in doubles, which hold a view only so narrow (view.h).
    if (const auto rect = chosen.given.text(platform::option_id::view);
        rect && chosen.given.given(platform::option_id::attractor)) {
        const auto [width, height] = view_size(chosen.given);
        const platform::plane_rect shown = platform::fitted_to(*platform::read_rect(*rect), width, height);
        // Across, as zooming stops there (a millionth short of it is the rounding of its corners).
        if (shown.x1 - shown.x0 < platform::narrowest_tree_view * (1 - 1e-6))
            return "option '--view' needs a rectangle at least " +
                   platform::number_text(platform::narrowest_tree_view) + " across with '--attractor', not " +
                   platform::quoted(*rect);
    }
    // A video is of a format its name says, its frames of even sizes (yuv420p halves both).
    if (const auto video = chosen.given.text(platform::option_id::video)) {
        if (!platform::video_format_of(*video))
            return "option '--video' writes a video: its name must end in .mp4 or .webm, not " +
                   platform::quoted(*video);
        const auto [width, height] = view_size(chosen.given);
        if (width % 2 || height % 2)
            return "option '--video' needs an even width and height, not " + std::to_string(width) + "x" +
                   std::to_string(height);
        // Its first frame and its last at least: a shorter one would play longer than asked.
        const double seconds = chosen.given.decimal(platform::option_id::seconds, 8);
        const auto fps = chosen.given.number(platform::option_id::fps);
        if (seconds * static_cast<double>(fps ? fps : 30) < 2)
            return "option '--video' needs two frames at least: '--seconds' times '--fps' is " +
                   platform::number_text(seconds * static_cast<double>(fps ? fps : 30)) + ", below 2";
    }
    // Hues come from a palette's entries: the run's colour has one.
    if (chosen.given.given(platform::option_id::hue_by) &&
        chosen.given.text(platform::option_id::palette) == std::string(platform::run_colour_palette))
        return "option '--hue-by' colours by a palette's hues: give '--palette' one of many, not 'colour'";
    // The samples of a saved shaded view (a poster's, a video's frames) must fit where a view's
    // pixels do.
    if (const auto asked = chosen.given.text(platform::option_id::oversample);
        asked && (chosen.given.given(platform::option_id::save) || chosen.given.given(platform::option_id::video))) {
        const auto [width, height] = view_size(chosen.given);
        const int oversample = std::stoi(*asked);
        if (static_cast<std::int64_t>(std::max(width, height)) * oversample > platform::most_view_pixels)
            return "option '--oversample' makes " + std::to_string(width * oversample) + "x" +
                   std::to_string(height * oversample) + " samples of a " + std::to_string(width) + "x" +
                   std::to_string(height) + " view, more than " + std::to_string(platform::most_view_pixels) + "x" +
                   std::to_string(platform::most_view_pixels) + ": ask for fewer";
    }
    // A hued sample takes 8 bytes (its count and its coordinate): a saved picture's must stay
    // within what the largest plain poster's counts take.
    if (chosen.given.given(platform::option_id::hue_by) &&
        (chosen.given.given(platform::option_id::save) || chosen.given.given(platform::option_id::video))) {
        const auto [width, height] = view_size(chosen.given);
        if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > platform::most_hued_samples)
            return "option '--hue-by' keeps 8 bytes a pixel: a " + std::to_string(width) + "x" +
                   std::to_string(height) + " picture would take " +
                   platform::number_text(
                       static_cast<double>(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 8) /
                       (1 << 20)) +
                   " MB, more than the " + std::to_string(platform::most_hued_samples * 8 >> 20) +
                   " MB it may (at most " + std::to_string(platform::most_hued_samples) + " pixels, as 11585x11585)";
    }
    const option_spec* picked = nullptr;
    for (const option_spec& option : option_table()) {
        if (!option.picks || !chosen.given.given(option.id)) continue;
        if (picked)
            return "options " + platform::quoted(picked->name) + " and " + platform::quoted(option.name) +
                   " exclude each other";
        picked = &option;
    }
    // A view is shown in the window (and on the page); where none can be, it is saved or nothing.
    if (picked && chosen.given.given(platform::option_id::view) && !chosen.given.given(platform::option_id::save) &&
        !chosen.given.given(platform::option_id::video))
        return "option '--view' needs '--save' too with " + platform::quoted(picked->name) + ", which shows no view";
    // Shading is of views: the window's and the page's are made by the mouse and the fingers too.
    if (picked && chosen.given.given(platform::option_id::shade) && !chosen.given.given(platform::option_id::view))
        return "option '--shade' needs '--view' too with " + platform::quoted(picked->name) + ", which shows no view";
    // The tree itself is shown in views likewise.
    if (picked && chosen.given.given(platform::option_id::attractor) && !chosen.given.given(platform::option_id::view))
        return "option '--attractor' needs '--view' too with " + platform::quoted(picked->name) +
               ", which shows no view";
    // The options of one backend do not apply where another was asked for.
    for (const option_spec& option : option_table()) {
        if (!picked || !option.belongs_to || option.belongs_to == std::string(picked->picks) ||
            !chosen.given.given(option.id))
            continue;
        return "option " + platform::quoted(option.name) + " is for " + backend_called(option.belongs_to) +
               ", not for " + platform::quoted(picked->name);
    }
    return std::nullopt;
}

}  // namespace

std::pair<int, int> view_size(const platform::option_values& given) {
    using platform::option_id;
    const option_spec& size = option_row(option_id::size);
    return given.given(option_id::size) ? given.size(option_id::size)
                                        : std::pair{size.default_columns, size.default_rows};
}

std::string usage() {
    std::string text = "Usage: fractal-tree [OPTION]...\n"
                       "Draw a fractal tree: asks for a colour (1-15) and a number of iterations, draws,\n"
                       "and waits for a key.\n"
                       "\n";
    for (const option_spec& option : option_table()) {
        std::string left = "  ";
        if (option.alias) left += std::string(option.alias) + ", ";
        left += option.name;
        if (option.value_name) left += std::string(" ") + option.value_name;
        // A name too long for its column has its words on the lines below.
        left += left.size() + 2 <= help_column ? std::string(help_column - left.size(), ' ')
                                               : "\n" + std::string(help_column, ' ');
        text += left;
        for (const char* line = option.help; *line;) {
            const char* end = line;
            while (*end && *end != '\n') ++end;
            text.append(line, end);
            line = *end ? end + 1 : end;
            if (!*line && option.default_columns)
                text += " (default " + std::to_string(option.default_columns) + "x" +
                        std::to_string(option.default_rows) + ", up to " + std::to_string(option.most_columns) + "x" +
                        std::to_string(option.most_rows) + ")";
            text += "\n";
            if (*line) text += std::string(help_column, ' ');
        }
    }
    return text + "\nF12 saves the screen as it is to fractal-tree-NNN.png. See fractal-tree(1).\n";
}

parsed_options parse_options(const std::vector<std::string>& arguments) {
    parsed_options result;
    auto bad = [&](std::string message) {
        result.what = parsed_options::action::bad;
        result.error = std::move(message);
        return result;
    };
    std::set<std::string> given;  // each option once
    for (std::size_t n = 0; n < arguments.size(); ++n) {
        const std::string& argument = arguments[n];
        const option_spec* exact = option_named(argument);
        if ((exact && exact->effect == option_effect::help) || asks_for_help_the_system_way(argument)) {
            result.what = parsed_options::action::help;
            return result;
        }
        if (exact && exact->effect == option_effect::version) {
            result.what = parsed_options::action::version;
            return result;
        }
        if (argument == "--") {
            // The end of the options, as for any command; the program takes no other arguments.
            if (n + 1 < arguments.size()) return bad("unexpected argument " + platform::quoted(arguments[n + 1]));
            break;
        }
        const std::string name = argument.substr(0, argument.find('='));
        if (argument.rfind("-", 0) != 0) return bad("unexpected argument " + platform::quoted(argument));
        if (!given.insert(name).second) return bad("option " + platform::quoted(name) + " given twice");
        // A switch only as it is named; an option with a value as --name VALUE or --name=VALUE.
        const option_spec* option = option_named(name);
        if (option && option->kind == value_kind::none && argument != name) option = nullptr;
        if (!option) return bad(unknown_option(argument, name));
        if (option->kind == value_kind::none) {
            result.chosen.given.set(option->id, "");
            if (option->picks) result.chosen.backend = option->picks, result.chosen.backend_option = option->name;
            continue;
        }
        if (argument == name && n + 1 == arguments.size()) return bad(missing_value(*option));
        const std::string value = argument == name ? arguments[++n] : argument.substr(name.size() + 1);
        if (auto why = refused_value(*option, value)) return bad(std::move(*why));
        result.chosen.given.set(option->id, value);
    }
    if (auto why = refused_together(result.chosen)) return bad(std::move(*why));
    return result;
}

}  // namespace startup
