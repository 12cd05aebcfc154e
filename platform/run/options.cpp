/*
 * Parses the command line in one pass from left to right, then checks which options exclude each
 * other once all are known, so their order does not matter there. The first problem found ends the
 * parse with its message. Help and version return as soon as they are met, so a mistake before
 * --help is reported while one after it goes unseen. Nothing is printed here: the caller gets the
 * action, the chosen options and the error text.
 */
#include "platform/run/options.h"

#include <set>
#include <utility>

namespace platform {

namespace {
constexpr int max_scale = 16;
}

std::string usage() {
    return "Usage: fractal-tree [OPTION]...\n"
           "Draw a fractal tree: asks for a colour (0-15) and a number of iterations, draws,\n"
           "and waits for a key.\n"
           "\n"
           "  --headless     no display: prompts on standard output, replies and the key\n"
           "                 from standard input\n"
           "  --terminal     draw in the terminal instead of a window (the default where\n"
           "                 no graphical display can be opened)\n"
           "  --scale N      open the window at 640N x 480N (default: the largest that fits)\n"
           "  --fullscreen   start in full screen (F11 or Alt+Enter toggles it)\n"
           "  --save FILE    when the run ends, write the screen to FILE as a PNG\n"
           "  -h, --help     show this help and exit\n"
           "  --version      show the version and exit\n";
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
        if (argument == "--help" || argument == "-h") {
            result.what = parsed_options::action::help;
            return result;
        }
        if (argument == "--version") {
            result.what = parsed_options::action::version;
            return result;
        }
        // The part before '=' is what the duplicate check compares, so '--scale 2 --scale=3' is
        // refused as given twice. Without an '=', find returns npos and substr keeps the whole
        // argument.
        const std::string name = argument.substr(0, argument.find('='));
        if (argument.rfind("-", 0) != 0) return bad("unexpected argument '" + argument + "'");
        if (!given.insert(name).second) return bad("option '" + name + "' given twice");
        if (argument == "--headless") {
            result.chosen.headless = true;
        } else if (argument == "--terminal") {
            result.chosen.terminal = true;
        } else if (argument == "--fullscreen") {
            result.chosen.fullscreen = true;
        } else if (name == "--scale") {
            std::string value;
            if (argument == "--scale") {
                if (n + 1 == arguments.size()) return bad("option '--scale' needs a number");
                value = arguments[++n];
            } else {
                // 8 is the length of '--scale='; with nothing after it the value is empty and is
                // refused below.
                value = argument.substr(8);
            }
            // At most two digits reach stoi, so it cannot throw; other text becomes 0, which the
            // range check refuses. '08' gives 8, while '100' and '+4' are errors.
            const bool digits = !value.empty() && value.size() <= 2 && value.find_first_not_of("0123456789") == std::string::npos;
            const int scale = digits ? std::stoi(value) : 0;
            if (scale < 1 || scale > max_scale) return bad("option '--scale' needs a whole number from 1 to " + std::to_string(max_scale) + ", not '" + value + "'");
            result.chosen.scale = scale;
        } else if (name == "--save") {
            if (argument == "--save") {
                if (n + 1 == arguments.size()) return bad("option '--save' needs a file name");
                // The next argument is taken whatever it looks like: '--save --headless' names a
                // file '--headless'.
                result.chosen.save_path = arguments[++n];
            } else {
                result.chosen.save_path = argument.substr(7);
            }
        } else {
            return bad("unknown option '" + argument + "'");
        }
    }
    const options& chosen = result.chosen;
    // Covers both '--save=' and an empty argument after '--save'.
    if (chosen.save_path && chosen.save_path->empty()) return bad("option '--save' needs a file name");
    if (chosen.save_path && *chosen.save_path == "-")
        return bad("option '--save' writes a file, not standard output: name one (or /dev/stdout, with --headless the prompts go there too)");
    if (chosen.headless && chosen.terminal) return bad("options '--headless' and '--terminal' exclude each other");
    // The window's own options do not apply where there is no window.
    for (const auto& [where, name] : {std::pair{chosen.headless, "--headless"}, std::pair{chosen.terminal, "--terminal"}}) {
        // A scale of 0 can stand for "not given" because the parser refuses an explicit 0.
        if (where && chosen.scale) return bad(std::string("option '--scale' is for the window, not for '") + name + "'");
        if (where && chosen.fullscreen) return bad(std::string("option '--fullscreen' is for the window, not for '") + name + "'");
    }
    return result;
}

}  // namespace platform
