#include "platform/run/run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/backends/headless/headless.h"
#include "platform/backends/tty/terminal_mode.h"
#include "platform/run/options.h"
#include "platform/pace.h"
#include "platform/run/png.h"
#include "platform/run/write_file.h"
#include "platform/screen.h"
#include "platform/title.h"
#if FRACTAL_TREE_WITH_RECORDING
#include "platform/run/recording.h"
#endif
#if FRACTAL_TREE_WITH_TERMINAL
#include "platform/backends/terminal/terminal.h"
#endif
#if FRACTAL_TREE_WITH_WINDOW
#include "platform/backends/window/window.h"
#endif
#if FRACTAL_TREE_WITH_WEB
#include "platform/backends/web/web.h"
#endif

#ifndef FRACTAL_TREE_VERSION
#define FRACTAL_TREE_VERSION "unknown"
#endif

namespace platform {

namespace {

options run_options;
bool any_output_failed = false;  // a save that failed; the run went on (--again)
bool pictures_written = false;   // a picture of an earlier run of the dialogue (--again)

#if FRACTAL_TREE_WITH_RECORDING
std::unique_ptr<recording> recorder;
std::uint64_t stops_recorded = 0;

// Frames at the pace's time when there is one; otherwise one a fifth of a second apart.
void record_stop(std::uint64_t done, std::uint64_t /*total*/) {
    constexpr std::uint64_t unpaced_frame = 20;
    ++stops_recorded;
    const std::uint64_t at = run_options.rate ? done * 100 / run_options.rate : stops_recorded * unpaced_frame;
    recorder->add(screen, at);
}

void start_recording() {
    if (!run_options.record_path) return;
    recorder = std::make_unique<recording>(run_options.save_scale ? run_options.save_scale : 1);
    stops_recorded = 0;
}
#endif

// The screen as a new numbered picture in the current folder (F12), said on standard error;
// the run goes on whatever happens to it.
void take_snapshot() {
    std::string name;
    if (const failure why = write_numbered_file("fractal-tree", ".png", encode_png(screen, run_options.save_scale), name)) {
        std::fprintf(stderr, "fractal-tree: cannot save a picture in the current folder: %s\n", why->c_str());
        show_note("cannot save a picture: " + *why);
        return;
    }
    std::fprintf(stderr, "fractal-tree: saved %s\n", name.c_str());
    show_note("saved " + name);
}

// Writes what the options ask for of a finished picture: --save and --record. Returns false
// when one could not be written (each failure is said).
bool write_outputs() {
    bool written = true;
    auto report = [&](const std::string& path, const std::string& why) {
        std::fprintf(stderr, "fractal-tree: cannot save '%s': %s\n", path.c_str(), why.c_str());
        written = false;
    };
    if (run_options.save_path) {
        if (const failure why = save_png(screen, *run_options.save_path, run_options.save_scale)) report(*run_options.save_path, *why);
    }
#if FRACTAL_TREE_WITH_RECORDING
    if (recorder) {
        const auto bytes = recorder->finish(screen);
        recorder.reset();
        if (bytes.empty()) report(*run_options.record_path, "the recording could not be encoded");
        else if (const failure why = write_file(*run_options.record_path, bytes)) report(*run_options.record_path, *why);
    }
#endif
    return written;
}

void end_on_signal(int signal_number) {
    restore_terminal_now();
    remove_unfinished_file();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void install_signal_handlers() {
    // A signal that the program was started with ignored (as a shell does for a background
    // job) stays ignored.
    // SIGABRT too: an error that ends the program that way still gives the terminal back.
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT})
        if (std::signal(signal_number, end_on_signal) == SIG_IGN) std::signal(signal_number, SIG_IGN);
    handle_stop_and_continue();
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

// The display has gone: nothing of it may be touched, not even to close it, and nothing is saved.
[[noreturn]] void end_with_lost_display(const char* why) {
    std::fprintf(stderr, "fractal-tree: lost the display: %s\n", why);
    restore_terminal_now();
    remove_unfinished_file();
    std::_Exit(1);
}

// Text the user asked for on standard output; a failed write is an error, as it is for the
// standard tools (--help >/dev/full).
int print_answer(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "fractal-tree: cannot write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

// The terminal backend, where this build has it.
failure use_terminal(char** environment) {
#if FRACTAL_TREE_WITH_TERMINAL
    return use_terminal_backend(environment);
#else
    (void)environment;
    return std::string("this build has no terminal drawing (libchafa was missing)");
#endif
}

failure use_window(const options& chosen) {
#if FRACTAL_TREE_WITH_WINDOW
    return use_window_backend({chosen.scale, chosen.fullscreen});
#else
    (void)chosen;
    return std::string("this build has no window (SDL2 was missing)");
#endif
}

// Chooses and starts the backend; returns the exit status when none can be started.
std::optional<int> start_backend(char** environment) {
    if (run_options.headless) {
        use_headless_backend();
        return std::nullopt;
    }
#if FRACTAL_TREE_WITH_WEB
    // In a browser the page is the display.
    (void)environment;
    use_web_backend();
    return std::nullopt;
#endif
    const bool output_is_terminal = ::isatty(STDOUT_FILENO) == 1;
    if (run_options.terminal) {
        if (!output_is_terminal) {
            std::fputs("fractal-tree: --terminal needs standard output to be a terminal\n", stderr);
            return 2;
        }
        if (const failure why = use_terminal(environment)) {
            std::fprintf(stderr, "fractal-tree: cannot draw in the terminal: %s\n", why->c_str());
            return 1;
        }
        return std::nullopt;
    }
    const failure no_window = use_window(run_options);
    if (!no_window) return std::nullopt;
    if (output_is_terminal && !use_terminal(environment)) {
        std::fprintf(stderr, "fractal-tree: no graphical display (%s); drawing in the terminal\n", no_window->c_str());
        return std::nullopt;
    }
    std::fprintf(stderr,
                 "fractal-tree: cannot open a window: %s\n"
                 "fractal-tree: start it from a desktop session, or in a terminal (--terminal), or with --headless\n",
                 no_window->c_str());
    return 1;
}

}  // namespace

std::optional<int> start(int argc, char* argv[], char* environment[]) {
    fill_closed_standard_streams();
    const auto parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    switch (parsed.what) {
        case parsed_options::action::help:
            return print_answer(usage());
        case parsed_options::action::version:
            return print_answer("fractal-tree " FRACTAL_TREE_VERSION "\n");
        case parsed_options::action::bad:
            std::fprintf(stderr, "fractal-tree: %s\nTry 'fractal-tree --help' for more information.\n", parsed.error.c_str());
            return 2;
        case parsed_options::action::run:
            break;
    }
    run_options = parsed.chosen;
#if !FRACTAL_TREE_WITH_RECORDING
    if (run_options.record_path) {
        std::fputs("fractal-tree: this build cannot record (giflib was missing)\n", stderr);
        return 1;
    }
#endif
    // A save that cannot succeed is said before anything is asked, not after the drawing.
    for (const auto& path : {run_options.save_path, run_options.record_path}) {
        if (!path) continue;
        if (const failure why = check_writable(*path)) {
            std::fprintf(stderr, "fractal-tree: cannot save '%s': %s\n", path->c_str(), why->c_str());
            return 1;
        }
    }
    install_signal_handlers();
    if (const auto ended = start_backend(environment)) return ended;
    set_run_ender(end_now);
    set_lost_display_ender(end_with_lost_display);
    set_snapshot_taker(take_snapshot);
    set_key_starts_again(run_options.again);
    // Recorded without a pace, the drawing stops at every doubling of its count for a frame.
    set_drawing_plan({run_options.rate, run_options.record_path && !run_options.rate});
#if FRACTAL_TREE_WITH_RECORDING
    if (run_options.record_path) set_stop_watcher(record_stop);
    start_recording();
#endif
    return std::nullopt;
}

const options& chosen_options() { return run_options; }

bool next_picture() {
    if (!run_options.again || last_key() < 0) return false;
    if (!write_outputs()) any_output_failed = true;
    pictures_written = run_options.save_path || run_options.record_path;
    begin_another_run();
#if FRACTAL_TREE_WITH_RECORDING
    start_recording();
#endif
    return true;
}

int finish() {
    current_backend().finish();
    // The run is over: the backend goes, and with it anything it still held.
    set_backend(nullptr);
    bool written = true;
    if (!key_was_asked()) {
        // Closed before the tree was drawn: the screen holds a prompt, not a picture. With
        // --again, the files hold the picture before it.
        for (const auto& path : {run_options.save_path, run_options.record_path})
            if (path && !pictures_written)
                std::fprintf(stderr, "fractal-tree: the run ended before its picture was complete: nothing saved to '%s'\n",
                             path->c_str());
    } else {
        written = write_outputs();
    }
    return written && !any_output_failed ? 0 : 1;
}

void end_now() {
    // _Exit, not exit: nothing is left to flush, and static objects may still be in use.
    std::_Exit(finish());
}

}  // namespace platform
