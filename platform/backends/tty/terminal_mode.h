#pragma once
// Changing a terminal's settings for a while, with the old ones put back on every way out:
// the end of the scope, the signals that end the program, and a stop (Ctrl+Z).
// Shared by the backends that read a terminal: headless on a tty, and terminal. The header
// names no system: how a terminal's settings are kept is the implementation's (termios here).
#include <memory>
#include <string>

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

// Puts back the settings that a guard saved, if one is active, and the terminal's own screen
// if a picture has taken it over; safe inside a signal handler.
void restore_terminal_now();

// While a picture holds the terminal's screen: the sequence that takes it (written again when
// the program continues after Ctrl+Z) and the one that gives it back, written to fd by
// restore_terminal_now (nullptr once it is given back). The texts must stay valid.
void set_screen_sequences(int fd, const char* take, const char* give_back);

// The same for the terminal's title, while the program has set it: `take` saves the title the
// terminal had, `give_back` puts it back.
void set_title_sequences(int fd, const char* take, const char* give_back);

// Writes a progress line's text to fd and keeps `erase`, the sequence that erases the line, for
// restore_terminal_now, so that a run ended by a signal leaves no bar behind. The two take turns:
// restore_terminal_now waits for a write under way, and a write that comes after it is not made.
void write_progress(int fd, const std::string& text, const char* erase);
// Once the line is erased: nothing more to erase.
void forget_progress(int fd);

// Ctrl+Z (SIGTSTP) gives the terminal back before the program stops, and takes it again
// (settings and screen) when it continues; take_resumed() then says so, once.
void handle_stop_and_continue();
bool take_resumed();

}  // namespace platform
