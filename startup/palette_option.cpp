/*
 * Turns the value of --palette into a palette, or into the message that start() prints before
 * ending with status 2. A known palette name is tried first, so it wins over a file of the same
 * name; any other value is taken as a file, read whole into memory, then parsed in one of two ways
 * chosen by its name.
 */
#include "startup/palette_option.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/output/read_file.h"
#include "platform/system/quoted.h"
#include "platform/view/palette_files.h"
#include "startup/system.h"

namespace startup {

namespace {

// A palette file is a few kilobytes; a gradient file holding many gradients, some hundreds.
constexpr std::size_t largest_palette_file = std::size_t{1} << 20;

}  // namespace

std::variant<std::shared_ptr<const platform::tone_palette>, std::string>
palette_given(const platform::option_values& given) {
    const auto value = given.text(platform::option_id::palette);
    if (!value) return std::shared_ptr<const platform::tone_palette>();
    if (platform::is_palette_name(*value)) return platform::named_palette(*value);
    const std::string file = platform::quoted(*value);
    const std::string cannot = "option '--palette' cannot read " + file + ": ";
    std::error_code error;
    const auto status = std::filesystem::status(path_of_argument(*value), error);
    // Checked before opening, since opening a pipe could wait for a writer. A missing file or
    // failed status falls through, so that open_to_read gives the reason.
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return cannot + (std::filesystem::is_directory(status) ? "it is a folder" : "it is no regular file");
    const platform::file_to_read opened = platform::open_to_read(*value);
    if (!opened.file) return cannot + *opened.why;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closed(opened.file, std::fclose);
    std::string text;
    char block[4096];
    // The limit is tested after each block, so an endless file stops early: exactly 1048576 bytes
    // pass, and at most 4096 more are held.
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, opened.file)) > 0;) {
        text.append(block, got);
        if (text.size() > largest_palette_file) return cannot + "it is larger than any palette file (1 MB)";
    }
    // fread returns 0 at the end and on an error alike; only ferror tells a cut-off read from a
    // whole file.
    if (std::ferror(opened.file)) return cannot + std::strerror(errno);
    const platform::palette_read read = platform::names_gradient_file(*value)
                                            ? platform::palette_of_gradient(text, *value)
                                            : platform::palette_of_map(text, *value);
    if (read.palette) return read.palette;
    if (read.line == 0) return "option '--palette' needs a palette file: " + file + " " + read.why;
    return "option '--palette' needs a palette file: " + file + ", line " + std::to_string(read.line) + ": " + read.why;
}

}  // namespace startup
