#pragma once
// Changing a terminal's settings for a while, with the old ones put back on every way out:
// the end of the scope, and through give_back.h the signals that end the program and a stop
// (Ctrl+Z). Shared by the backends that read a terminal: headless on a tty, and terminal. The
// header names no system: how a terminal's settings are kept is the implementation's.
#include <memory>

namespace platform {

enum class terminal_mode {
    single_key,  // no line editing, no echo: each key press is read as it comes
};

class terminal_mode_guard {
public:
    terminal_mode_guard(int fd, terminal_mode mode);
    ~terminal_mode_guard();
    terminal_mode_guard(const terminal_mode_guard&) = delete;
    terminal_mode_guard& operator=(const terminal_mode_guard&) = delete;

    bool active() const { return active_; }

private:
    struct settings;  // the terminal's own, as they were

    int fd_;
    std::unique_ptr<settings> saved_;
    bool active_ = false;
};

}  // namespace platform
