#include "platform/output/recipe.h"

#include <cctype>

namespace platform {

namespace {

constexpr const char* program_name = "fractal-tree";

// Splits a line into words as a POSIX shell does for the few forms words_of writes: plain
// words, single quotes, and `|` on its own. Nothing for anything else (double quotes, `$`,
// backslashes outside quotes, `;`, `&`, redirections): such a line was not written here.
std::optional<std::vector<std::string>> shell_words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (c == ' ') {
            if (in_word) words.push_back(std::move(word)), word.clear(), in_word = false;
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
        if (c == '|' && !in_word) {
            words.emplace_back("|");
            continue;
        }
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-_.,/=+:").find(c) != std::string_view::npos;
        if (!plain) return std::nullopt;
        word += c;
        in_word = true;
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

}  // namespace

std::string shell_word(const std::string& text) {
    bool plain = !text.empty();
    for (const char c : text)
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-_.,/=+:").find(c) != std::string_view::npos);
    if (plain) return text;
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

png_words words_of(const picture_recipe& recipe, const std::string& file_name) {
    png_words words;
    words.software = recipe.software;
    words.description = "A fractal tree in colour " + std::to_string(recipe.colour) + ", " + std::to_string(recipe.count) + " iterations";
    std::string replies;
    for (const std::int64_t reply : recipe.replies) replies += std::to_string(reply) + "\\n";
    std::string command = "printf '" + replies + "' | " + program_name + " --headless";
    if (recipe.shown) {
        const std::string size = std::to_string(recipe.shown->width) + "x" + std::to_string(recipe.shown->height);
        words.description += ": the run's points in " + rect_text(recipe.shown->rect) + " of the plane, at " + size;
        command += " --view " + rect_text(recipe.shown->rect) + " --size " + size;
        if (recipe.shaded) {
            const shading& tone = recipe.tone;
            const std::string samples = std::to_string(tone.oversample) + " x " + std::to_string(tone.oversample);
            words.description += ", shaded by their density (gamma " + number_text(tone.gamma) + ", brightness " +
                                 number_text(tone.brightness) + ", " + samples + (tone.oversample == 1 ? " sample" : " samples") + " a pixel)";
            command += " " + shade_options(tone) + " --oversample " + std::to_string(tone.oversample);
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

std::optional<read_recipe> read_command(const std::string& command) {
    const auto words = shell_words(command);
    // printf 'R\n...' | fractal-tree OPTION...
    if (!words || words->size() < 4 || (*words)[0] != "printf" || (*words)[2] != "|" || (*words)[3] != program_name) return std::nullopt;
    read_recipe recipe;
    const std::string& typed = (*words)[1];
    for (std::size_t at = 0; at < typed.size();) {
        const std::size_t end = typed.find("\\n", at);
        if (end == std::string::npos) return std::nullopt;
        recipe.replies.push_back(typed.substr(at, end - at));
        at = end + 2;
    }
    for (std::size_t at = 4; at < words->size(); ++at) {
        const std::string& word = (*words)[at];
        if (word == "|") return std::nullopt;
        if (word == "--headless") continue;
        if (word == "--save") {
            ++at;  // and its file: the run's own output decides
            continue;
        }
        recipe.options.push_back(word);
    }
    return recipe;
}

}  // namespace platform
