// Headless: the simplest backend, and the model for the others.
//
// Shows on:   nothing. The prompts go to standard output, the replies and the key come from
//             standard input, so that scripts and tests can drive a run; the picture is seen
//             only through --save.
// Depends on: POSIX file descriptors and, for the key on a terminal, termios.
// Cannot:     show the drawing as it grows; a long one (and a long save, and a video's
//             frames) shows a progress bar on standard error when that is a terminal, and
//             nothing otherwise.
#include "platform/backends/headless/headless.h"

#include <cerrno>
#include <memory>
#include <string>

#include <unistd.h>

#include "platform/backends/headless/progress_bar.h"
#include "platform/backends/tty/raw_key.h"
#include "platform/backends/tty/terminal_mode.h"
#include "platform/io/fd_input.h"
#include "platform/io/terminal_info.h"
#include "platform/io/write_fd.h"

namespace platform {

namespace {

class headless final : public backend {
public:
    // While drawing and waiting for the key, keys typed on a terminal are kept for the closing
    // key, unechoed, instead of waiting for a line end; a dialogue after a picture (--again) is
    // answered with the terminal's line editing again.
    void stage_changed(stage now) override {
        if (now == stage::drawing && input_.is_terminal() && !single_key_)
            single_key_ = std::make_unique<terminal_mode_guard>(input_.fd(), terminal_mode::single_key);
        if (now == stage::dialogue || now == stage::ended) single_key_.reset();
        // A person at the terminal is told what the run waits for, as the titles of the window
        // and the terminal say it ("done: a key ends the run").
        if (now == stage::waiting_for_key && input_on_terminal_) {
            report_failure(progress_.erase());
            const auto words = title_.find(" - done: ");
            if (words != std::string::npos) say(STDERR_FILENO, "fractal-tree: " + title_.substr(words + 3) + "\n");
        }
        if (now == stage::ended) {
            report_failure(progress_.erase());
            // Replies from a pipe leave the last prompt unended on the terminal: the shell's
            // prompt starts a line of its own. A pipe or a file gets the two prompts alone.
            if (!input_on_terminal_ && output_on_terminal_ && prompted_) say(STDOUT_FILENO, "\n");
        }
    }

    void show_title(std::string_view title) override { title_ = title; }

    bool keeps_dialogue_as_text() const override { return true; }

    void write_text(std::string_view text) override {
        prompted_ = true;
        say(STDOUT_FILENO, text);
    }

    int next_reply_byte() override { return checked(input_.next()); }

    int read_key(int pending) override {
        if (input_.is_terminal()) {
            // On a terminal the key is a key press, not what is left of the last line; one
            // typed while drawing counts.
            const int ahead = key_typed_ahead(input_, pending);
            if (ahead >= 0) return ahead;
            failure lost;
            const int key = single_key_ ? read_key_byte(input_.fd(), lost) : read_raw_key(input_.fd(), lost);
            report_failure(std::move(lost));
            return key;
        }
        return pending >= 0 ? pending : checked(input_.next());
    }

    // A long drawing shows a progress bar where standard error is a terminal, and nothing
    // where it is not (a log, a pipe).
    void drawing_progress(std::uint64_t done, std::uint64_t total) override {
        if (progress_on_terminal_) report_failure(progress_.update(done, total));
    }
    void frames_progress(std::uint64_t done, std::uint64_t total) override {
        if (progress_on_terminal_) report_failure(frames_.update(done, total));
    }

    // While drawing, the session looks in now and then: a terminal that has hung up meanwhile
    // ends the run there (a session manager may keep SIGHUP from the program), as it does at
    // a prompt and at the key, and not after a picture nobody will see is saved.
    void wait_for_events(std::chrono::milliseconds longest) override {
        if (input_on_terminal_ && terminal_hung_up(input_.fd())) report_failure(lost_terminal(input_.fd(), EIO));
        backend::wait_for_events(longest);
    }

private:
    // Nobody may be reading the output any more: the run goes on regardless, unless it is the
    // terminal that has gone.
    void say(int fd, std::string_view text) { report_failure(write_fd_or_let_go(fd, text)); }

    // A byte of the input; where reading failed (a folder, a descriptor open only for
    // writing), a failure that ends the run, not the end of the input.
    int checked(int byte) {
        if (byte < 0) report_failure(input_.failure());
        return byte;
    }

    fd_input input_{STDIN_FILENO};
    const bool input_on_terminal_ = input_.is_terminal();  // asked once: a hung-up terminal is no terminal to isatty
    const bool output_on_terminal_ = is_terminal(STDOUT_FILENO);
    bool prompted_ = false;
    std::string title_;
    const bool progress_on_terminal_ = is_terminal(STDERR_FILENO);
    progress_bar progress_{STDERR_FILENO};
    progress_bar frames_{STDERR_FILENO, progress_of::frames};
    std::unique_ptr<terminal_mode_guard> single_key_;
};

made_backend make_headless(const backend_request&) { return {std::make_unique<headless>(), std::nullopt}; }

}  // namespace

const backend_entry headless_backend = {headless_description, nullptr, make_headless};

}  // namespace platform
