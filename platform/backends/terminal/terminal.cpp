// Terminal: the screen drawn in the terminal the program runs in.
//
// Shows on:   a terminal on standard output. The dialogue is typed text, with the terminal's
//             own echo and line editing; then the screen is drawn on the terminal's alternate
//             screen, scaled to its current size at 4:3 (sixel or kitty graphics where the
//             terminal has them, Unicode symbols in its palette colours elsewhere), redrawn
//             while drawing and on a resize, and the key is read raw. The title of a
//             terminal that has one says what the run is at, and is put back at the end. The terminal's settings
//             and screen are given back on every way out.
// Depends on: libchafa (and its GLib), termios, SIGWINCH.
// Cannot:     show the dialogue on the picture; its pictures are as coarse as the cells.
#include "platform/backends/terminal/terminal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/backends/terminal/terminal_picture.h"
#include "platform/backends/tty/raw_key.h"
#include "platform/backends/tty/terminal_mode.h"
#include "platform/io/fd_input.h"
#include "platform/io/write_fd.h"
#include "platform/screen/screen.h"
#include "platform/system/give_back.h"

namespace platform {

namespace {

constexpr auto redraw_interval = std::chrono::milliseconds(250);
constexpr unsigned short largest_columns = 640, largest_rows = 350;  // a cell per screen pixel
constexpr int largest_cell_pixels = 64;
constexpr auto answer_timeout = std::chrono::milliseconds(300);
// While drawing, frames take at most a quarter of the time (after a frame, three times as long
// as its writing took passes before the next), and all of them together at most this many
// bytes, and this many more each second of the drawing: a slow link or a terminal that
// reports a huge cell gets few frames, and a short run stays short.
constexpr int drawing_to_writing = 3;
constexpr std::uint64_t frame_bytes_at_first = 16 << 20, frame_bytes_a_second = 8 << 20;
// The alternate screen with the cursor hidden, and back.
constexpr const char* take_screen = "\033[?1049h\033[?25l\033[2J";
constexpr const char* give_back_screen = "\033[0m\033[2J\033[?25h\033[?1049l";
// The terminal's title stack: the title it had is pushed before ours and popped at the end.
constexpr const char* push_title = "\033[22;2t";
constexpr const char* pop_title = "\033[23;2t";

volatile sig_atomic_t resized = 0;
void note_resize(int) { resized = 1; }

class terminal_display final : public backend {
public:
    explicit terminal_display(const backend_request& request)
        : environment_(request.environment), capabilities_(detect_terminal(request.environment)),
          has_title_(terminal_has_title(request.environment)),
          forced_graphics_(request.options.text(option_id::terminal_graphics).value_or("")),
          forced_size_{request.options.size(option_id::terminal_size).first,
                       request.options.size(option_id::terminal_size).second},
          look_(look_named(request.options.text(option_id::look).value_or("sharp")).value_or(screen_look::sharp)) {
        // A resize interrupts the wait for the key, so that the picture is drawn again.
        struct sigaction action {};
        action.sa_handler = note_resize;
        sigemptyset(&action.sa_mask);
        sigaction(SIGWINCH, &action, nullptr);
    }
    ~terminal_display() override { give_back(); }

    // The terminal shows the screen from the drawing on; a dialogue after a picture (--again)
    // has the terminal's own screen and line editing back.
    void stage_changed(stage now) override {
        drawing_ = now == stage::drawing;
        if (drawing_) {
            drawing_started_ = next_frame_ = std::chrono::steady_clock::now();
            frame_bytes_ = 0;
        }
        if (now == stage::drawing) show_picture();
        if (now == stage::dialogue) leave_picture();
        if (now == stage::ended) give_back();
    }

    bool keeps_dialogue_as_text() const override { return true; }

    void write_text(std::string_view text) override { say(STDOUT_FILENO, text); }

    int next_reply_byte() override {
        if (!reply_ahead_.empty()) {
            const int c = static_cast<unsigned char>(reply_ahead_.front());
            reply_ahead_.erase(0, 1);
            return c;
        }
        const int c = input_.next();
        if (c < 0) report_failure(input_.failure());
        if (c != '\033' || !answers_late_) return c;
        // A late answer within the reply's line (the terminal's line is read whole) is dropped.
        std::string bytes(1, '\033');
        for (int next; match_terminal_answer(bytes) == answer_match::partial && (next = input_.next_buffered()) >= 0;)
            bytes.push_back(static_cast<char>(next));
        if (match_terminal_answer(bytes) == answer_match::answer) return next_reply_byte();
        reply_ahead_ = bytes.substr(1);
        return c;
    }

    int read_key(int pending) override {
        if (!input_.is_terminal()) {
            if (pending >= 0) return pending;
            const int key = input_.next();
            if (key < 0) report_failure(input_.failure());
            return key;
        }
        // A key typed while drawing counts; what is left of the last reply's line does not.
        if (!keys_typed_.empty()) {
            const int key = static_cast<unsigned char>(keys_typed_.front());
            keys_typed_.erase(0, 1);
            return key;
        }
        const int ahead = key_typed_ahead(input_, pending);
        if (ahead >= 0) return ahead;
        // One key press, read as it comes and not echoed (the mode taken at the clear).
        if (!single_key_) single_key_ = std::make_unique<terminal_mode_guard>(STDIN_FILENO, terminal_mode::single_key);
        for (;;) {
            pollfd wait{STDIN_FILENO, POLLIN, 0};
            if (::poll(&wait, 1, -1) < 0 && errno != EINTR) return -1;
            if (resized || take_resumed()) {
                draw();
                continue;
            }
            if (!wait.revents) continue;
            failure lost;
            const int key = read_key_byte(STDIN_FILENO, lost);
            report_failure(std::move(lost));
            if (key < 0) return -1;
            if (key == '\033' && answers_late_ && dropped_late_answer()) continue;
            return key;
        }
    }

    std::chrono::milliseconds frame_interval() const override { return redraw_interval; }

    // The terminal redraws the whole picture whatever changed: it has no way to draw a band.
    // While drawing, a frame waits for its turn (drawing_to_writing); the finished picture is
    // always drawn.
    void present(const screen_frame& frame) override {
        shown_ = frame.shown;
        if (drawing_) {
            const auto now = std::chrono::steady_clock::now();
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - drawing_started_).count();
            if (now < next_frame_ ||
                frame_bytes_ >= frame_bytes_at_first + frame_bytes_a_second * static_cast<std::uint64_t>(seconds))
                return;
        }
        draw();
    }

    void show_title(std::string_view title) override {
        if (!has_title_) return;
        if (!title_set_) {
            say(STDOUT_FILENO, push_title);
            hold_terminal_part(terminal_part::title, STDOUT_FILENO, push_title, pop_title);
            title_set_ = true;
        }
        say(STDOUT_FILENO, "\033]2;" + std::string(title) + "\007");
    }

private:
    // Nobody may be reading the output any more: the run goes on regardless, unless it is the
    // terminal that has gone.
    void say(int fd, std::string_view text) { report_failure(write_fd_or_let_go(fd, text)); }

    // From here on keys are read one by one, unechoed over the picture, and kept for the
    // closing key.
    void show_picture() {
        if (showing_) return;
        if (input_.is_terminal()) {
            single_key_ = std::make_unique<terminal_mode_guard>(STDIN_FILENO, terminal_mode::single_key);
            ask_the_terminal();
        }
        say(STDOUT_FILENO, take_screen);
        hold_terminal_part(terminal_part::screen, STDOUT_FILENO, take_screen, give_back_screen);
        showing_ = true;
        draw();
    }

    void draw() {
        if (!showing_) return;
        resized = 0;
        winsize size{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
            size = {24, 80, 0, 0};
        // A terminal may report any size; the picture is never drawn larger than this.
        size.ws_col = std::min<unsigned short>(size.ws_col, largest_columns);
        size.ws_row = std::min<unsigned short>(size.ws_row, largest_rows);
        // A new size: the old picture goes first, so that none of it stays where the new one
        // does not reach.
        if (size.ws_col != last_columns_ || size.ws_row != last_rows_) say(STDOUT_FILENO, "\033[0m\033[2J");
        last_columns_ = size.ws_col;
        last_rows_ = size.ws_row;
        terminal_capabilities terminal = capabilities_;
        double cell_aspect = 2.0;  // a cell's height over its width, where the terminal does not say
        if (size.ws_xpixel > 0 && size.ws_ypixel > 0) {
            terminal.cell_width_pixels = size.ws_xpixel / size.ws_col;
            terminal.cell_height_pixels = size.ws_ypixel / size.ws_row;
        }
        terminal.cell_width_pixels = std::min(terminal.cell_width_pixels, largest_cell_pixels);
        terminal.cell_height_pixels = std::min(terminal.cell_height_pixels, largest_cell_pixels);
        if (terminal.cell_width_pixels > 0 && terminal.cell_height_pixels > 0)
            cell_aspect = static_cast<double>(terminal.cell_height_pixels) / terminal.cell_width_pixels;
        // The size --terminal-size gives, within the terminal; otherwise the largest at 4:3.
        const cell_size picture = forced_size_.columns > 0 ? cell_size{std::min<int>(forced_size_.columns, size.ws_col),
                                                                       std::min<int>(forced_size_.rows, size.ws_row)}
                                                           : fit_picture(size.ws_col, size.ws_row, cell_aspect);
        const int top = 1 + (size.ws_row - picture.rows) / 2, left = 1 + (size.ws_col - picture.columns) / 2;
        const auto started = std::chrono::steady_clock::now();
        const terminal_picture drawn = render_for_terminal(shown_, picture, top, left, terminal, environment_, look_);
        drawn_without_library_ = drawn_without_library_ || drawn.without_library;
        say(STDOUT_FILENO, drawn.sequences);
        const auto written = std::chrono::steady_clock::now();
        next_frame_ = written + drawing_to_writing * (written - started);
        frame_bytes_ += drawn.sequences.size();
    }

    // What the terminal can show is asked of the terminal itself: the environment only guesses.
    // A terminal that does not answer within a moment gets symbols.
    void ask_the_terminal() {
        say(STDOUT_FILENO, terminal_queries);
        std::string replies;
        const auto deadline = std::chrono::steady_clock::now() + answer_timeout;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd wait{STDIN_FILENO, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
                if (errno == EINTR) continue;
                break;
            }
            char bytes[256];
            const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
            if (got <= 0) break;
            replies.append(bytes, static_cast<std::size_t>(got));
            // The device attributes come last: once they are in, everything is.
            const auto attributes = replies.find("\033[?");
            if (attributes != std::string::npos && replies.find('c', attributes) != std::string::npos) break;
        }
        terminal_capabilities found = capabilities_;
        // A terminal that has not answered may yet: its answers are no keys, for the rest of the run.
        if (!read_terminal_answers(replies, found, keys_typed_)) {
            found.graphics = terminal_graphics::symbols;
            answers_late_ = true;
        }
        // What --terminal-graphics asks for, where detection guesses wrong; a cell of the
        // usual 10 x 20 pixels where the terminal has not said.
        if (!forced_graphics_.empty()) {
            found.graphics = forced_graphics_ == "sixel"   ? terminal_graphics::sixels
                             : forced_graphics_ == "kitty" ? terminal_graphics::kitty
                                                           : terminal_graphics::symbols;
            if (found.cell_width_pixels <= 0 || found.cell_height_pixels <= 0) {
                found.cell_width_pixels = 10;
                found.cell_height_pixels = 20;
            }
        }
        capabilities_ = found;
    }

    // After an Escape, with the terminal's answers still to come: whether what follows it at
    // once makes one of them, which is then dropped. What does not goes to the keys typed.
    bool dropped_late_answer() {
        constexpr int rest_of_answer_ms = 100;  // an answer comes in one piece
        std::string bytes(1, '\033');
        while (match_terminal_answer(bytes) == answer_match::partial) {
            pollfd wait{STDIN_FILENO, POLLIN, 0};
            if (::poll(&wait, 1, rest_of_answer_ms) <= 0) break;
            failure lost;
            const int next = read_key_byte(STDIN_FILENO, lost);
            report_failure(std::move(lost));
            if (next < 0) break;
            bytes.push_back(static_cast<char>(next));
        }
        if (match_terminal_answer(bytes) == answer_match::answer) return true;
        keys_typed_.insert(0, bytes.substr(1));
        return false;
    }

    void give_back() {
        ending_ = true;
        leave_picture();
        if (title_set_) {
            say(STDOUT_FILENO, pop_title);
            hold_terminal_part(terminal_part::title, STDOUT_FILENO, nullptr, nullptr);
            title_set_ = false;
        }
        // Said once the terminal's own screen is back, where it stays readable.
        if (std::exchange(drawn_without_library_, false))
            say(STDERR_FILENO, "fractal-tree: out of memory for the picture library: the picture was drawn "
                               "in braille by the program itself\n");
    }

    void leave_picture() {
        single_key_.reset();
        if (!showing_) return;
        say(STDOUT_FILENO, give_back_screen);
        hold_terminal_part(terminal_part::screen, STDOUT_FILENO, nullptr, nullptr);
        showing_ = false;
        last_columns_ = last_rows_ = 0;
        // The terminal's screen ends with the last prompt; what follows starts a line of its own.
        if (!ending_) say(STDOUT_FILENO, "\n");
    }

    fd_input input_{STDIN_FILENO};
    char** const environment_;
    terminal_capabilities capabilities_;
    const bool has_title_;
    bool title_set_ = false;
    std::string keys_typed_;             // keys that came in with the terminal's answers
    std::string reply_ahead_;            // bytes of the reply's line read ahead for a late answer
    bool answers_late_ = false;          // the terminal did not answer in time, and may yet
    const std::string forced_graphics_;  // --terminal-graphics, or empty
    const cell_size forced_size_;        // --terminal-size, or 0 x 0
    const screen_look look_;             // --look: the monitor's look in a picture in pixels
    bool showing_ = false;
    bool ending_ = false;
    bool drawn_without_library_ = false;  // memory was short for the picture library: said at the end
    // The pace of the frames while drawing.
    bool drawing_ = false;
    std::chrono::steady_clock::time_point drawing_started_, next_frame_;
    std::uint64_t frame_bytes_ = 0;
    unsigned short last_columns_ = 0, last_rows_ = 0;
    std::unique_ptr<terminal_mode_guard> single_key_;
    screen_pixels shown_{};
};

// Standard output is a terminal: start-up makes it only then (its description needs one).
made_backend make_terminal(const backend_request& request) {
    if (!terminal_can_draw(request.environment))
        return {nullptr, std::string("this terminal (TERM=dumb) cannot draw pictures")};
    return {std::make_unique<terminal_display>(request), std::nullopt};
}

}  // namespace

const backend_entry terminal_backend = {terminal_description, nullptr, make_terminal};

}  // namespace platform
