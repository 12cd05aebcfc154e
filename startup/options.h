#pragma once
// The command line, which belongs to the platform: it chooses how the screen is shown and
// whether it is saved. The dialogue itself takes nothing from it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace startup {

struct options {
    bool headless = false;
    bool terminal = false;
    int scale = 0;  // the window's scale; 0: the largest that fits
    bool fullscreen = false;
    std::optional<std::string> save_path;
    std::uint64_t rate = 0;       // iterations a second; 0: as fast as it goes
    int save_scale = 0;           // saved pictures at 640N x 480N; 0: the screen as it is
    std::optional<std::string> record_path;
    bool again = false;           // the dialogue again after each closing key
    std::string terminal_graphics;       // "sixel", "kitty" or "symbols"; empty: as the terminal answers
    int terminal_columns = 0, terminal_rows = 0;  // the terminal picture's size in cells; 0: fitted
};

struct parsed_options {
    enum class action { run, help, version, bad } what = action::run;
    options chosen;
    std::string error;  // for action::bad
};

parsed_options parse_options(const std::vector<std::string>& arguments);
std::string usage();

}  // namespace startup
