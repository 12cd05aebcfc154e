#pragma once
// The command line, which belongs to the platform: it chooses how the screen is shown and
// whether it is saved. The dialogue itself takes nothing from it. Every option is a row of the
// table in option_table.h.
#include <string>
#include <utility>
#include <vector>

#include "platform/port/option_values.h"

namespace startup {

struct options {
    platform::option_values given;  // every option given, with its value as checked
    // The backend an option asked for ("headless", "terminal"), and that option; empty: none.
    std::string backend, backend_option;
};

struct parsed_options {
    enum class action { run, help, version, bad } what = action::run;
    options chosen;
    std::string error;  // for action::bad
};

parsed_options parse_options(const std::vector<std::string>& arguments);
// The size a view's picture is drawn at: --size, or the default.
std::pair<int, int> view_size(const platform::option_values& given);
std::string usage();

}  // namespace startup
