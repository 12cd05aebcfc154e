#include "startup/from_picture.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "platform/output/png.h"
#include "platform/output/recipe.h"
#include "platform/system/quoted.h"
#include "startup/options.h"

namespace startup {

namespace {

// What a picture's command may set: how it shows the points, never where or how the run goes.
constexpr std::array<const char*, 8> options_a_picture_gives = {"--view", "--size", "--shade", "--gamma", "--brightness", "--oversample",
                                                                 "--look", "--save-scale"};

bool is_reply(const std::string& text) {
    const std::size_t digits = text.size() - (!text.empty() && text[0] == '-');
    return digits > 0 && digits <= 19 &&
           std::all_of(text.end() - static_cast<std::ptrdiff_t>(digits), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The option's name in `argument` ("--size" of "--size=8x6").
std::string name_of(const std::string& argument) { return argument.substr(0, argument.find('=')); }

}  // namespace

std::variant<picture_start, std::string> from_picture(const std::vector<std::string>& arguments) {
    picture_start start;
    std::optional<std::string> path;
    for (std::size_t n = 0; n < arguments.size(); ++n) {
        const std::string& argument = arguments[n];
        if (argument == "--") {
            start.arguments.insert(start.arguments.end(), arguments.begin() + static_cast<std::ptrdiff_t>(n), arguments.end());
            break;
        }
        if (argument == "--from" && n + 1 < arguments.size()) path = arguments[++n];
        else if (argument.rfind("--from=", 0) == 0) path = argument.substr(7);
        else start.arguments.push_back(argument);
    }
    if (!path) return picture_start{arguments, {}};
    const std::string named = "option '--from' needs a picture this program saved: " + platform::quoted(*path);
    const platform::png_text_found text = platform::read_png_text(*path, "Command");
    if (!text.text) return named + ": " + *text.why;
    const std::optional<platform::read_recipe> recipe = platform::read_command(*text.text);
    if (!recipe) return named + ": its Command is not one this program writes";
    for (const std::string& reply : recipe->replies) {
        if (!is_reply(reply)) return named + ": its Command types " + platform::quoted(reply) + ", which is no reply";
        start.typed_ahead += reply + "\n";
    }
    // Its options first, each unless given beside --from; an option of any other kind is refused.
    std::vector<std::string> own;
    for (std::size_t n = 0; n < recipe->options.size(); ++n) {
        const std::string name = name_of(recipe->options[n]);
        const bool known = std::find(options_a_picture_gives.begin(), options_a_picture_gives.end(), name) != options_a_picture_gives.end();
        if (!known) return named + ": its Command gives " + platform::quoted(name) + ", which a picture's command does not";
        const bool has_value = name != "--shade" && recipe->options[n].find('=') == std::string::npos;
        const bool given_beside = std::any_of(start.arguments.begin(), start.arguments.end(),
                                              [&](const std::string& argument) { return name_of(argument) == name; });
        if (!given_beside) own.push_back(recipe->options[n]);
        if (has_value) {
            if (n + 1 >= recipe->options.size()) return named + ": its Command gives " + platform::quoted(name) + " no value";
            if (!given_beside) own.push_back(recipe->options[n + 1]);
            ++n;
        }
    }
    // Checked as the command line's are, and said as the picture's.
    const parsed_options checked = parse_options(own);
    if (checked.what != parsed_options::action::run) return named + ": its Command: " + checked.error;
    start.arguments.insert(start.arguments.begin(), own.begin(), own.end());
    return start;
}

}  // namespace startup
