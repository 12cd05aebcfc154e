#pragma once
// A private X server (Xvfb) for a test, and the tools a person's hands and eyes are replaced
// by: xdotool to type, ImageMagick's import to look, and a close request as a window manager
// sends it.
#include <sys/types.h>

#include <string>
#include <vector>

class virtual_desktop {
public:
    virtual_desktop();  // starts Xvfb on a free display; display() is empty if it failed
    ~virtual_desktop();
    const std::string& display() const { return display_; }

    // The id of the program's window, once it is mapped; 0 if none appears in time.
    unsigned long wait_for_window(const std::string& title, double seconds) const;
    // Runs a command with DISPLAY set, returning its standard output.
    std::string run(const std::string& command) const;
    // Gives the window the keyboard and types keys with xdotool ("14", "Return").
    void type(unsigned long window, const std::string& text) const;
    void key(unsigned long window, const std::string& key_name) const;
    bool screenshot(unsigned long window, const std::string& png_path) const;
    // The window's title as the window manager sees it.
    std::string title(unsigned long window) const;
    // Waits up to `seconds` for the title to hold `part`; whether it came.
    bool wait_for_title(unsigned long window, const std::string& part, double seconds) const;
    // Waits up to `seconds` for the title to be `whole`.
    bool wait_for_title_to_be(unsigned long window, const std::string& whole, double seconds) const;
    // Sends WM_DELETE_WINDOW, as a window manager does for the close button.
    bool request_close(unsigned long window) const;
    // Starts a window manager (openbox) on the display, which then frames every window; whether
    // it runs.
    bool start_window_manager();

private:
    pid_t server_ = -1, window_manager_ = -1;
    std::string display_;
};

// A program started in the background.
class background_program {
public:
    // Standard error goes to `error_path` when one is given; it runs in `working_folder` when
    // one is given, and under the command `run_under` (strace and its options) when one is.
    background_program(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                       const std::string& error_path = "", const std::string& working_folder = "",
                       const std::vector<std::string>& run_under = {});
    ~background_program();
    // Waits up to `seconds` for the program to end; its exit status, or -1 (still running or
    // killed by a signal).
    int wait(double seconds);
    bool running();

private:
    pid_t pid_ = -1;
    int status_ = -1;
    bool ended_ = false;
};
