#pragma once
// Every option of the program, once: its name, the kind and range of its value, its line of
// help, and the backend it belongs to. The parser, --help and the suggestions for a name typed
// wrong all read this table; the manual page and the completion are checked against --help.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/port/option_values.h"

namespace startup {

enum class value_kind {
    none,          // a switch: given or not
    whole_number,  // digits only, from `least` to `most`
    choice,        // one of `choices`
    size,          // COLSxROWS or WxH, each from 1, up to `most_columns` x `most_rows` `units`
    decimal,       // a decimal number from `lowest` to `highest`
    rectangle,     // X0,Y0,X1,Y1: four numbers, X0 < X1 and Y0 < Y1
    file_name,     // a file to write; not standard output
    palette,       // a palette's name (view/palettes.h), or a map or gradient file to read
};

// What an option does besides giving its value to the run.
enum class option_effect {
    value,    // its value goes to the run's option_values, for the session or its backend
    help,     // shows --help and ends
    version,  // shows the version and ends
};

struct option_spec {
    platform::option_id id;
    const char* name;
    value_kind kind = value_kind::none;
    const char* value_name = nullptr;  // in --help: "N", "FILE"
    const char* help = "";             // --help's words, each line after the first on a line of its own
    // The backend it belongs to (its name in the backend table), or nullptr for every run.
    const char* belongs_to = nullptr;
    // The backend it asks for (--headless, --terminal), or nullptr.
    const char* picks = nullptr;
    option_effect effect = option_effect::value;
    const char* alias = nullptr;  // another name that does the same ("-h")
    // A whole number's range; a size's largest columns and rows, and what it counts.
    std::uint64_t least = 0, most = 0;
    // A decimal number's range.
    double lowest = 0, highest = 0;
    int most_columns = 0, most_rows = 0;
    // A size's value where it is not given (0 x 0: none), which --help adds to its words with
    // the largest: " (default WxH, up to WxH)".
    int default_columns = 0, default_rows = 0;
    const char* units = nullptr;
    std::array<const char*, 3> choices{};
    // A file's: the ending its name must have and what it holds ("a GIF"), or nullptr.
    const char* file_ending = nullptr;
    const char* file_holds = nullptr;
    // Another option without which this one means nothing.
    std::optional<platform::option_id> needs = std::nullopt;
};

// In the order --help lists them.
std::span<const option_spec> option_table();
// The row of `id` (every identifier has one).
const option_spec& option_row(platform::option_id id);
// The row an argument names, by its name or its alias ("--size", "-h"); nothing for another.
const option_spec* option_named(const std::string& argument);

}  // namespace startup
