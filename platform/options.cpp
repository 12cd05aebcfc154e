/*
 * Turns the command line into a parsed_options in one pass from left to right. Help and version
 * return at once, leaving later arguments unread, and an argument that is not known ends the pass
 * with a message.
 */
#include "platform/options.h"

namespace platform {

std::string usage() {
    return "Usage: fractal-tree [OPTION]...\n"
           "Draw a fractal tree: asks for a colour (0-15) and a number of iterations, draws,\n"
           "and waits for a key.\n"
           "\n"
           "  --headless     no display: prompts on standard output, replies and the key\n"
           "                 from standard input\n"
           "  --save FILE    when the run ends, write the screen to FILE as a PNG\n"
           "  --help         show this help and exit\n"
           "  --version      show the version and exit\n";
}

// The arguments must come without the program's name, which would be taken for an unknown option.
parsed_options parse_options(const std::vector<std::string>& arguments) {
    parsed_options result;
    auto bad = [&](std::string message) {
        result.what = parsed_options::action::bad;
        result.error = std::move(message);
        return result;
    };
    for (std::size_t n = 0; n < arguments.size(); ++n) {
        const std::string& argument = arguments[n];
        if (argument == "--help") {
            result.what = parsed_options::action::help;
            return result;
        }
        if (argument == "--version") {
            result.what = parsed_options::action::version;
            return result;
        }
        if (argument == "--headless") {
            result.chosen.headless = true;
        } else if (argument == "--save") {
            if (n + 1 == arguments.size()) return bad("option '--save' needs a file name");
            // The next argument is the file name whatever it looks like: `--save --headless` saves
            // to a file called --headless and keeps the display.
            result.chosen.save_path = arguments[++n];
        } else if (argument.rfind("--save=", 0) == 0) {
            result.chosen.save_path = argument.substr(7);
        } else {
            return bad("unknown option '" + argument + "'");
        }
    }
    // Tested after the loop, so it covers both spellings and only the last name given counts.
    if (result.chosen.save_path && result.chosen.save_path->empty()) return bad("option '--save' needs a file name");
    return result;
}

}  // namespace platform
