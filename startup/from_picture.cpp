#include "startup/from_picture.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "platform/output/png.h"
#include "platform/output/recipe.h"
#include "platform/system/quoted.h"
#include "startup/option_table.h"
#include "startup/options.h"

namespace startup {

namespace {

// What a picture's command may set: how it shows the points, never where or how the run goes.
constexpr std::array<const char*, 11> options_a_picture_gives = {
    "--view",    "--size",   "--shade",     "--gamma", "--brightness", "--oversample",
    "--palette", "--hue-by", "--attractor", "--look",  "--save-scale"};

// The replies a picture types ahead: a colour and a count, and nothing more (what follows
// would be read as the closing key, or as the next picture's replies with --again).
constexpr std::size_t replies_of_a_picture = 2;

bool is_reply(const std::string& text) {
    const std::size_t digits = text.size() - (!text.empty() && text[0] == '-');
    return digits > 0 && digits <= 19 &&
           std::all_of(text.end() - static_cast<std::ptrdiff_t>(digits), text.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// One option as the parser reads it: its name and its words ("--size", "8x6"; "--size=8x6";
// "--shade"). A word that is no option of the table stands alone, for the parser to refuse.
struct option_words {
    std::string name;
    std::vector<std::string> words;
};

bool takes_next_word(const std::string& argument) {
    if (argument.find('=') != std::string::npos) return false;
    const option_spec* const option = option_named(argument);
    return option && option->kind != value_kind::none;
}

// `arguments` (up to a "--") as options; `rest` gets the "--" and what follows it.
std::vector<option_words> options_of(const std::vector<std::string>& arguments,
                                     std::vector<std::string>* rest = nullptr) {
    std::vector<option_words> options;
    for (std::size_t n = 0; n < arguments.size(); ++n) {
        if (arguments[n] == "--") {
            if (rest) rest->assign(arguments.begin() + static_cast<std::ptrdiff_t>(n), arguments.end());
            break;
        }
        option_words option{arguments[n].substr(0, arguments[n].find('=')), {arguments[n]}};
        if (takes_next_word(arguments[n]) && n + 1 < arguments.size()) option.words.push_back(arguments[++n]);
        options.push_back(std::move(option));
    }
    return options;
}

void append(std::vector<std::string>& arguments, const option_words& option) {
    arguments.insert(arguments.end(), option.words.begin(), option.words.end());
}

bool named_in(const std::vector<option_words>& options, const std::string& name) {
    return std::any_of(options.begin(), options.end(), [&](const option_words& option) { return option.name == name; });
}

}  // namespace

std::variant<picture_start, std::string> from_picture(const std::vector<std::string>& arguments) {
    // --help and --version win over --from as they do over any option after them.
    const parsed_options as_given = parse_options(arguments);
    if (as_given.what == parsed_options::action::help || as_given.what == parsed_options::action::version)
        return picture_start{arguments, {}};
    std::vector<std::string> rest;
    const std::vector<option_words> all_given = options_of(arguments, &rest);
    std::vector<option_words> given;  // beside --from
    std::optional<std::string> path;
    for (const option_words& option : all_given) {
        const bool names_a_file = option.words.size() == 2 || option.words[0] != "--from";  // --from FILE, --from=FILE
        if (option.name != "--from" || !names_a_file) {
            given.push_back(option);  // --from without its file, too: the parser says so
            continue;
        }
        if (path) return std::string("option '--from' given twice");
        path = option.words.size() == 2 ? option.words[1] : option.words[0].substr(7);
    }
    if (!path) return picture_start{arguments, {}};
    const std::string named = "option '--from' needs a picture this program saved: " + platform::quoted(*path);
    const platform::png_text_found text = platform::read_png_text(*path, "Command");
    if (!text.text) return named + ": " + *text.why;
    const std::optional<platform::read_recipe> recipe = platform::read_command(*text.text);
    if (!recipe) return named + ": its Command is not one this program writes";
    picture_start start;
    for (std::size_t n = 0; n < recipe->replies.size(); ++n) {
        const std::string& reply = recipe->replies[n];
        if (!is_reply(reply)) return named + ": its Command types " + platform::quoted(reply) + ", which is no reply";
        if (n < replies_of_a_picture) start.typed_ahead += reply + "\n";
    }
    // Its options, checked as a whole, as its own: only those that show a picture.
    std::vector<std::string> after_the_options;
    const std::vector<option_words> own = options_of(recipe->options, &after_the_options);
    if (!after_the_options.empty()) return named + ": its Command gives '--', which a picture's command does not";
    for (const option_words& option : own) {
        const bool known = std::find(options_a_picture_gives.begin(), options_a_picture_gives.end(), option.name) !=
                           options_a_picture_gives.end();
        if (!known)
            return named + ": its Command gives " + platform::quoted(option.name) +
                   ", which a picture's command does not";
    }
    const parsed_options checked = parse_options(recipe->options);
    if (checked.what != parsed_options::action::run) return named + ": its Command: " + checked.error;
    // Then an option given beside --from replaces the picture's of that name, and the others
    // stay: a view given keeps the picture's size and shade; a gamma given, its shade.
    std::vector<std::string> kept_names;
    for (const option_words& option : own) {
        if (named_in(given, option.name)) continue;
        append(start.arguments, option);
        kept_names.push_back(option.name);
    }
    for (const option_words& option : given) append(start.arguments, option);
    start.arguments.insert(start.arguments.end(), rest.begin(), rest.end());
    // The whole checked once more, said as the command line's is (start-up says it again
    // there); where it names an option that is the picture's, that is said too.
    const parsed_options merged = parse_options(start.arguments);
    if (merged.what == parsed_options::action::bad) {
        for (const std::string& name : kept_names)
            if (merged.error.find(platform::quoted(name)) != std::string::npos)
                return merged.error + " (" + platform::quoted(name) + " is the picture's own, from its Command)";
        return merged.error;
    }
    start.own = std::move(kept_names);
    return start;
}

}  // namespace startup
