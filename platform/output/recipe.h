#pragma once
// How a picture was made, as a picture says it of itself (png.h's png_words): the replies that
// made its points and the options that show it, written as one shell command line that draws
// it again, and read back from one (--from). Read back, the line is data: only its own shape
// is taken, and nothing of it is ever run.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/output/png.h"
#include "platform/port/picture_recipe.h"

namespace platform {

// The command line that draws `recipe`'s picture again, up to the --save that would name its
// file: the replies piped to the program, and the options that show it.
std::string command_of(const picture_recipe& recipe);

// The words of a picture of `recipe` saved as `file_name` (the name its command saves to).
png_words words_of(const picture_recipe& recipe, const std::string& file_name);

// A command line as words_of writes it, read back: the replies, and the options after the
// program's name (without --headless and --save, which are the run's own to choose), and the
// file it saves to. Nothing where the line is not of that shape.
struct read_recipe {
    std::vector<std::string> replies;
    std::vector<std::string> options;
    std::string file_name;
};
std::optional<read_recipe> read_command(const std::string& command);

// `text` as one word for a POSIX shell: as it is where it holds only safe characters, otherwise
// in single quotes (a quote inside as '\'').
std::string shell_word(const std::string& text);

}  // namespace platform
