#pragma once
// The command line, which belongs to the platform: it chooses how the screen is shown and
// whether it is saved. The dialogue itself takes nothing from it.
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct options {
    bool headless = false;
    bool terminal = false;
    int scale = 0;  // the window's scale; 0: the largest that fits
    bool fullscreen = false;
    std::optional<std::string> save_path;
};

struct parsed_options {
    enum class action { run, help, version, bad } what = action::run;
    options chosen;
    std::string error;  // for action::bad
};

parsed_options parse_options(const std::vector<std::string>& arguments);
std::string usage();

}  // namespace platform
