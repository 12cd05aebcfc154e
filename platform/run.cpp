#include "platform/run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/backend.h"
#include "platform/backends/headless.h"
#include "platform/backends/terminal.h"
#include "platform/backends/window.h"
#include "platform/file_write.h"
#include "platform/options.h"
#include "platform/png.h"
#include "platform/screen.h"
#include "platform/terminal_mode.h"

#ifndef FRACTAL_TREE_VERSION
#define FRACTAL_TREE_VERSION "unknown"
#endif

namespace platform {

namespace {

options run_options;

void end_on_signal(int signal_number) {
    restore_terminal_now();
    remove_unfinished_file();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void install_signal_handlers() {
    // A signal that the program was started with ignored (as a shell does for a background
    // job) stays ignored.
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        if (std::signal(signal_number, end_on_signal) == SIG_IGN) std::signal(signal_number, SIG_IGN);
    // A reader that goes away must not kill the run: writes then fail and are let go.
    std::signal(SIGPIPE, SIG_IGN);
}

// A standard stream that was closed is opened on /dev/null, so that no file the program opens
// later (a picture being saved) can take its number and receive prompts or be read as replies.
void fill_closed_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace

std::optional<int> start(int argc, char* argv[]) {
    fill_closed_standard_streams();
    const auto parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    switch (parsed.what) {
        case parsed_options::action::help:
            std::fputs(usage().c_str(), stdout);
            return 0;
        case parsed_options::action::version:
            std::puts("fractal-tree " FRACTAL_TREE_VERSION);
            return 0;
        case parsed_options::action::bad:
            std::fprintf(stderr, "fractal-tree: %s\n%s", parsed.error.c_str(), usage().c_str());
            return 2;
        case parsed_options::action::run:
            break;
    }
    run_options = parsed.chosen;
    install_signal_handlers();
    if (run_options.headless) {
        set_backend(make_headless_backend());
        return std::nullopt;
    }
    const bool output_is_terminal = ::isatty(STDOUT_FILENO) == 1;
    if (run_options.terminal) {
        if (!output_is_terminal) {
            std::fputs("fractal-tree: --terminal needs standard output to be a terminal\n", stderr);
            return 2;
        }
        set_backend(make_terminal_backend());
        return std::nullopt;
    }
    std::string why;
    auto window = make_window_backend({run_options.scale, run_options.fullscreen}, why);
    if (window) {
        set_backend(std::move(window));
    } else if (output_is_terminal) {
        std::fprintf(stderr, "fractal-tree: no graphical display (%s); drawing in the terminal\n", why.c_str());
        set_backend(make_terminal_backend());
    } else {
        std::fprintf(stderr, "fractal-tree: cannot open a window: %s\nfractal-tree: without a graphical display, run it with --headless\n", why.c_str());
        return 1;
    }
    return std::nullopt;
}

int finish() {
    current_backend().finish();
    if (run_options.save_path) {
        const std::string failure = save_png(screen, *run_options.save_path);
        if (!failure.empty()) {
            std::fprintf(stderr, "fractal-tree: cannot save '%s': %s\n", run_options.save_path->c_str(), failure.c_str());
            return 1;
        }
    }
    return 0;
}

void end_now() {
    // _Exit, not exit: nothing is left to flush, and static objects may still be in use.
    std::_Exit(finish());
}

}  // namespace platform
