#include "platform/output/recipe.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace platform {

namespace {

constexpr const char* program_name = "fractal-tree";

// Whether `c` needs no quoting in a word for a POSIX shell.
bool plain_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("-_.,/=+:").find(c) != std::string_view::npos;
}

// A word of a line as a shell reads it, or a `|` that joins two commands (which a quoted one,
// '|', does not).
struct shell_token {
    std::string text;
    bool is_pipe = false;
};

// Splits a line into words as a POSIX shell does for the forms words_of writes: plain words,
// single quotes, a backslash that takes the character after it as it is (shell_word's '\''),
// and `|` on its own. Nothing for anything else (double quotes, `$`, a backquote, `;`, `&`,
// redirections, a line's end outside quotes): such a line was not written here.
std::optional<std::vector<shell_token>> shell_words(const std::string& line) {
    std::vector<shell_token> words;
    std::string word;
    bool in_word = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (c == ' ') {
            if (in_word) words.push_back({std::move(word)}), word.clear(), in_word = false;
            continue;
        }
        if (c == '\'') {
            const std::size_t end = line.find('\'', at + 1);
            if (end == std::string::npos) return std::nullopt;
            word += line.substr(at + 1, end - at - 1);
            at = end;
            in_word = true;
            continue;
        }
        if (c == '\\') {
            // A backslash and a line's end join two lines: never written here.
            if (at + 1 == line.size() || line[at + 1] == '\n') return std::nullopt;
            word += line[++at];
            in_word = true;
            continue;
        }
        if (c == '|' && !in_word) {
            words.push_back({"|", true});
            continue;
        }
        if (!plain_character(c)) return std::nullopt;
        word += c;
        in_word = true;
    }
    if (in_word) words.push_back({std::move(word)});
    return words;
}

}  // namespace

std::string shell_word(const std::string& text) {
    if (!text.empty() && std::all_of(text.begin(), text.end(), plain_character)) return text;
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

png_words words_of(const picture_recipe& recipe, const std::string& file_name) {
    png_words words;
    words.software = recipe.software;
    words.description = "A fractal tree in colour " + std::to_string(recipe.colour) + ", " +
                        std::to_string(recipe.count) + " iterations";
    // Each reply a word of printf's, never its format: a shell's printf takes a format that
    // begins with a dash ("-1\n...") for an option, and refuses it.
    std::string command = recipe.replies.empty() ? "printf ''" : "printf '%s\\n'";
    for (const std::int64_t reply : recipe.replies) command.append(" ").append(std::to_string(reply));
    command.append(" | ").append(program_name).append(" --headless");
    if (recipe.shown) {
        const std::string size = std::to_string(recipe.shown->width) + "x" + std::to_string(recipe.shown->height);
        words.description += (recipe.attractor ? ": the tree itself (the attractor of its maps, by its measure) in "
                                               : ": the run's points in ") +
                             rect_text(recipe.shown->rect) + " of the plane, at " + size;
        command += " --view " + rect_text(recipe.shown->rect) + " --size " + size;
        if (recipe.attractor) command += " --attractor";
        if (recipe.shaded) {
            const shading& tone = *recipe.shaded;
            const std::string samples = std::to_string(tone.oversample) + " x " + std::to_string(tone.oversample);
            words.description += recipe.attractor ? ", shaded by its density" : ", shaded by their density";
            words.description += " (gamma " + number_text(tone.gamma) + ", brightness " + number_text(tone.brightness) +
                                 ", " + samples + (tone.oversample == 1 ? " sample" : " samples") + " a pixel)";
            command += " " + shade_options(tone) + " --oversample " + std::to_string(tone.oversample);
            if (tone.palette) {
                words.description += tone.palette->from_file ? ", in the palette of " + shell_word(tone.palette->name)
                                                             : ", in the " + tone.palette->name + " palette";
                command += " --palette " + shell_word(tone.palette->name);
            }
            if (tone.hue_by_maps) {
                words.description +=
                    ", coloured by the maps that made " + std::string(recipe.attractor ? "it" : "them");
                if (!tone.palette) words.description += " (the " + std::string(hue_palette) + " palette)";
                command += " --hue-by maps";
            }
        }
    } else {
        words.description += recipe.save_scale ? ": the screen at " + std::to_string(640 * recipe.save_scale) + " x " +
                                                     std::to_string(480 * recipe.save_scale)
                                               : ": the 640 x 350 screen";
        if (recipe.look == screen_look::crt) words.description += ", as the colour monitor of its time showed it";
        if (recipe.look == screen_look::crt) command += " --look crt";
        if (recipe.save_scale) command += " --save-scale " + std::to_string(recipe.save_scale);
    }
    words.command = command + " --save " + shell_word(file_name);
    return words;
}

std::string command_of(const picture_recipe& recipe) {
    // The picture's own command, written in one place, without the file it saves to.
    const std::string command = words_of(recipe, "").command;
    return command.substr(0, command.rfind(" --save "));
}

std::optional<read_recipe> read_command(const std::string& command) {
    const auto words = shell_words(command);
    // printf '%s\n' R... | fractal-tree OPTION..., or as earlier pictures say it,
    // printf 'R\n...' | fractal-tree OPTION...
    if (!words) return std::nullopt;
    const auto is = [&](std::size_t at, const char* text, bool pipe) {
        return (*words)[at].text == text && (*words)[at].is_pipe == pipe;
    };
    std::size_t pipe = 1;
    while (pipe < words->size() && !(*words)[pipe].is_pipe) ++pipe;
    if (words->size() < pipe + 2 || !is(0, "printf", false) || pipe < 2 || !is(pipe, "|", true) ||
        !is(pipe + 1, program_name, false))
        return std::nullopt;
    read_recipe recipe;
    if ((*words)[1].text == "%s\\n") {
        for (std::size_t at = 2; at < pipe; ++at) recipe.replies.push_back((*words)[at].text);
    } else {
        if (pipe != 2) return std::nullopt;
        const std::string& typed = (*words)[1].text;
        for (std::size_t at = 0; at < typed.size();) {
            const std::size_t end = typed.find("\\n", at);
            if (end == std::string::npos) return std::nullopt;
            recipe.replies.push_back(typed.substr(at, end - at));
            at = end + 2;
        }
    }
    bool saved = false;
    for (std::size_t at = pipe + 2; at < words->size(); ++at) {
        const shell_token& word = (*words)[at];
        if (word.is_pipe) return std::nullopt;
        if (word.text == "--headless") continue;
        if (word.text == "--save") {
            // Its file, once: the run's own output decides where the picture goes.
            if (saved || at + 1 == words->size() || (*words)[at + 1].is_pipe) return std::nullopt;
            recipe.file_name = (*words)[++at].text;
            saved = true;
            continue;
        }
        recipe.options.push_back(word.text);
    }
    return recipe;
}

}  // namespace platform
