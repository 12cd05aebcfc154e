#include "startup/options.h"
#include "startup/system.h"

#include "platform/quoted.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <utility>
#include <vector>

namespace startup {

namespace {

constexpr int max_scale = 16;
constexpr int max_save_scale = 8;
constexpr std::uint64_t max_rate = 1000000000;

// A whole number from `least` to `most` as typed (digits only), or nothing.
std::optional<std::uint64_t> whole_number(const std::string& value, std::uint64_t least, std::uint64_t most) {
    if (value.empty() || value.size() > 19 || value.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const std::uint64_t number = std::stoull(value);
    if (number < least || number > most) return std::nullopt;
    return number;
}

// Every option, for the nearest one to a name typed wrong.
constexpr std::array option_names = {"--headless", "--terminal",          "--terminal-graphics", "--terminal-size",
                                     "--scale",    "--fullscreen",        "--save",              "--save-scale",
                                     "--rate",     "--record",            "--again",             "--help",
                                     "--version"};
constexpr int most_terminal_columns = 640, most_terminal_rows = 350;  // a cell per screen pixel

// How many letters must be added, dropped, changed or swapped with their neighbour to make
// one word the other.
std::size_t edits_between(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// "unknown option", with the option nearest to what was typed where one is near (two edits).
std::string unknown_option(const std::string& argument, const std::string& name) {
    std::string message = "unknown option " + platform::quoted(argument);
    const char* nearest = nullptr;
    std::size_t fewest = 3;
    for (const char* option : option_names) {
        const std::size_t edits = edits_between(name, option);
        if (edits < fewest) fewest = edits, nearest = option;
    }
    if (nearest) message += std::string("; did you mean '") + nearest + "'?";
    return message;
}

// Whether a recording's name ends in .gif, in any case: it is written as a GIF, whatever its name.
bool names_a_gif(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".gif";
}

}  // namespace

std::string usage() {
    return "Usage: fractal-tree [OPTION]...\n"
           "Draw a fractal tree: asks for a colour (1-15) and a number of iterations, draws,\n"
           "and waits for a key.\n"
           "\n"
           "  --headless      no display: prompts on standard output, replies and the key\n"
           "                  from standard input\n"
           "  --terminal      draw in the terminal instead of a window (the default where\n"
           "                  no graphical display can be opened)\n"
           "  --terminal-graphics KIND\n"
           "                  draw the terminal picture as sixel, kitty or symbols, whatever\n"
           "                  the terminal answers\n"
           "  --terminal-size COLSxROWS\n"
           "                  the terminal picture's size in cells (default: fitted at 4:3)\n"
           "  --scale N       open the window at 640N x 480N (default: the largest to fit)\n"
           "  --fullscreen    start in full screen (F11 or Alt+Enter toggles it)\n"
           "  --save FILE     when the run ends, write the screen to FILE as a PNG\n"
           "  --save-scale N  save pictures at 640N x 480N with square pixels (1-8; default:\n"
           "                  --save the screen's 640 x 350, marked 4:3; F12 1280 x 960)\n"
           "  --rate N        draw N iterations a second (1-1000000000), to watch it grow\n"
           "  --record FILE   write the growing drawing to FILE as an animated GIF\n"
           "  --again         after the closing key, ask again and draw the next picture\n"
           "  -h, --help      show this help and exit\n"
           "  --version       show the version and exit\n"
           "\n"
           "F12 saves the screen as it is to fractal-tree-NNN.png. See fractal-tree(1).\n";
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
        if (argument == "--help" || argument == "-h" || asks_for_help_the_system_way(argument)) {
            result.what = parsed_options::action::help;
            return result;
        }
        if (argument == "--version") {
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
        if (argument == "--headless") {
            result.chosen.headless = true;
        } else if (argument == "--terminal") {
            result.chosen.terminal = true;
        } else if (argument == "--fullscreen") {
            result.chosen.fullscreen = true;
        } else if (argument == "--again") {
            result.chosen.again = true;
        } else if (name == "--scale" || name == "--save-scale" || name == "--rate") {
            if (argument == name && n + 1 == arguments.size()) return bad("option '" + name + "' needs a number");
            const std::string value = argument == name ? arguments[++n] : argument.substr(name.size() + 1);
            const std::uint64_t most = name == "--rate" ? max_rate : name == "--scale" ? max_scale : max_save_scale;
            const auto number = whole_number(value, 1, most);
            if (!number) return bad("option '" + name + "' needs a whole number from 1 to " + std::to_string(most) + ", not " + platform::quoted(value));
            if (name == "--rate") result.chosen.rate = *number;
            else if (name == "--scale") result.chosen.scale = static_cast<int>(*number);
            else result.chosen.save_scale = static_cast<int>(*number);
        } else if (name == "--terminal-graphics" || name == "--terminal-size") {
            if (argument == name && n + 1 == arguments.size()) return bad("option '" + name + "' needs a value");
            const std::string value = argument == name ? arguments[++n] : argument.substr(name.size() + 1);
            if (name == "--terminal-graphics") {
                if (value != "sixel" && value != "kitty" && value != "symbols")
                    return bad("option '--terminal-graphics' takes sixel, kitty or symbols, not " + platform::quoted(value));
                result.chosen.terminal_graphics = value;
            } else {
                const auto by = value.find('x');
                const auto columns = by == std::string::npos ? std::nullopt : whole_number(value.substr(0, by), 1, most_terminal_columns);
                const auto rows = by == std::string::npos ? std::nullopt : whole_number(value.substr(by + 1), 1, most_terminal_rows);
                if (!columns || !rows)
                    return bad("option '--terminal-size' needs COLSxROWS, up to 640x350 cells, not " + platform::quoted(value));
                result.chosen.terminal_columns = static_cast<int>(*columns);
                result.chosen.terminal_rows = static_cast<int>(*rows);
            }
        } else if (name == "--save" || name == "--record") {
            if (argument == name && n + 1 == arguments.size()) return bad("option '" + name + "' needs a file name");
            const std::string value = argument == name ? arguments[++n] : argument.substr(name.size() + 1);
            (name == "--save" ? result.chosen.save_path : result.chosen.record_path) = value;
        } else {
            return bad(unknown_option(argument, name));
        }
    }
    const options& chosen = result.chosen;
    for (const auto& [path, name] : {std::pair{&chosen.save_path, "--save"}, std::pair{&chosen.record_path, "--record"}}) {
        if (*path && (*path)->empty()) return bad(std::string("option '") + name + "' needs a file name");
        if (*path && **path == "-")
            return bad(std::string("option '") + name +
                       "' writes a file, not standard output: name one (or /dev/stdout, with --headless the prompts go there too)");
    }
    if (chosen.record_path && !names_a_gif(*chosen.record_path))
        return bad("option '--record' writes a GIF: its name must end in .gif, not " + platform::quoted(*chosen.record_path));
    if (chosen.headless && chosen.terminal) return bad("options '--headless' and '--terminal' exclude each other");
    // The terminal's own options do not apply without a display.
    if (chosen.headless && !chosen.terminal_graphics.empty()) return bad("option '--terminal-graphics' is for the terminal, not for '--headless'");
    if (chosen.headless && chosen.terminal_columns) return bad("option '--terminal-size' is for the terminal, not for '--headless'");
    // The window's own options do not apply where there is no window.
    for (const auto& [where, name] : {std::pair{chosen.headless, "--headless"}, std::pair{chosen.terminal, "--terminal"}}) {
        if (where && chosen.scale) return bad(std::string("option '--scale' is for the window, not for '") + name + "'");
        if (where && chosen.fullscreen) return bad(std::string("option '--fullscreen' is for the window, not for '") + name + "'");
    }
    return result;
}

}  // namespace startup
