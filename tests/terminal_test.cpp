// The terminal picture: its parts on the in-memory screen, and the built program in a real
// terminal (tmux), typed at with send-keys and read with capture-pane.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/backends/terminal/terminal_picture.h"
#include "platform/screen/pixels.h"
#include "platform/screen/screen.h"
#include "tests/run_program.h"
#include "tests/scratch_folder.h"

namespace {

TEST(terminal_picture, fits_four_to_three_in_the_terminal) {
    // clang-format off
    const struct {
        int columns, rows;
        double aspect;
        platform::cell_size expected;
    } cases[] = {{160, 50, 2.0, {133, 50}}, {80, 24, 2.0, {64, 24}}, {40, 50, 2.0, {40, 15}}, {100, 30, 1.0, {40, 30}}, {1, 1, 2.0, {1, 1}}};
    for (const auto& c : cases) {
        const auto size = platform::fit_picture(c.columns, c.rows, c.aspect);
        EXPECT_EQ(size.columns, c.expected.columns) << c.columns << "x" << c.rows;
        EXPECT_EQ(size.rows, c.expected.rows) << c.columns << "x" << c.rows;
    }
}

TEST(terminal_picture, a_thin_line_survives_scaling_down) {
    platform::screen_pixels pixels{};
    for (int column = 0; column < platform::screen_width; ++column) pixels[101 * platform::screen_width + column] = 14;
    for (int row = 0; row < platform::screen_height; ++row) pixels[row * platform::screen_width + 333] = 2;
    const auto scaled = platform::scale_keeping_lit(pixels, 64, 35);
    int lit_rows = 0, lit_columns = 0;
    for (int row = 0; row < 35; ++row) lit_rows += scaled[row * 64 + 5] == 14;
    for (int column = 0; column < 64; ++column) lit_columns += scaled[3 * 64 + column] == 2;
    EXPECT_EQ(lit_rows, 1);     // the horizontal line, one pixel high, is still there
    EXPECT_EQ(lit_columns, 1);  // and so is the vertical one
}

// The environment of a terminal that names itself, for the renderer.
char term_xterm[] = "TERM=xterm-256color";
char* xterm_environment[] = {term_xterm, nullptr};

TEST(terminal_picture, a_one_pixel_line_is_a_thin_symbol_in_the_foreground_on_the_terminals_background) {
    // The trunk: one pixel wide, in light green.
    platform::screen_pixels pixels{};
    for (int row = 100; row < 300; ++row) pixels[row * platform::screen_width + 320] = 10;
    const std::string text = platform::render_for_terminal(pixels, {40, 15}, 1, 1, platform::terminal_capabilities{}, xterm_environment).sequences;
    EXPECT_NE(text.find("\033[92m"), std::string::npos);  // the light green, as the symbols' own colour
    // No cell lit as a background (SGR 41-48, 100-107), which makes a line a bar a cell wide:
    // the background is the screen's black (SGR 40) on every row of the picture, whatever the
    // terminal's own (black on white, by xterm's default).
    int black_rows = 0;
    for (std::size_t at = 0; (at = text.find("\033[", at)) != std::string::npos; ++at) {
        std::size_t end = at + 2;
        while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e)) ++end;
        if (end == text.size() || text[end] != 'm') continue;
        const int first = std::atoi(text.c_str() + at + 2);
        black_rows += first == 40 && end == at + 4;
        EXPECT_FALSE((first >= 41 && first <= 48) || (first >= 100 && first <= 107)) << text.substr(at + 1, end - at);
    }
    EXPECT_EQ(black_rows, 15);
    // Nor a full cell: the symbols hold the line's shape.
    EXPECT_EQ(text.find("\xe2\x96\x88"), std::string::npos);  // U+2588 FULL BLOCK
    int drawn = 0;
    for (std::size_t at = 0; (at = text.find("\xe2", at)) != std::string::npos; ++at) ++drawn;
    EXPECT_GE(drawn, 8);  // the line's cells, rows 100 to 300 of 350 in 15
}

TEST(terminal_picture, lit_cells_take_the_terminal_palette_colour) {
    // A screen byte holds the colour number in its low four bits, as every reader takes it:
    // 0xFE shows as 14 (and must not index past the 16 colours).
    for (const std::uint8_t value : {std::uint8_t{14}, std::uint8_t{0xFE}}) {
        platform::screen_pixels pixels{};
        for (int row = 100; row < 110; ++row)
            for (int column = 300; column < 302; ++column) pixels[row * platform::screen_width + column] = value;
        platform::terminal_capabilities sixteen;
        const std::string text = platform::render_for_terminal(pixels, {40, 15}, 1, 1, sixteen, xterm_environment).sequences;
        EXPECT_NE(text.find("\033[93m"), std::string::npos) << +value;  // bright yellow, as the terminal shows it
        EXPECT_EQ(text.find("\033[33m"), std::string::npos) << +value;  // never a darker blend
        platform::terminal_capabilities truecolor;
        truecolor.colours = platform::terminal_colours::truecolor;
        EXPECT_NE(platform::render_for_terminal(pixels, {40, 15}, 1, 1, truecolor, xterm_environment).sequences.find("38;2;255;255;85m"),
                  std::string::npos)
            << +value;
    }
}

TEST(terminal_picture, a_picture_in_pixels_takes_the_monitors_look_where_its_pixels_allow_and_symbols_never) {
    platform::screen_pixels pixels{};
    for (int row = 0; row < platform::screen_height; ++row) pixels[row * platform::screen_width + 320] = 10;
    platform::terminal_capabilities terminal;
    terminal.graphics = platform::terminal_graphics::sixels;
    terminal.cell_width_pixels = 40;
    terminal.cell_height_pixels = 80;  // 40 x 15 cells: 1600 x 1200 pixels, 3.4 a scanline
    const std::string sharp = platform::render_for_terminal(pixels, {40, 15}, 1, 1, terminal, xterm_environment).sequences;
    const std::string look =
        platform::render_for_terminal(pixels, {40, 15}, 1, 1, terminal, xterm_environment, platform::screen_look::crt).sequences;
    EXPECT_NE(look.find("\033P"), std::string::npos);
    EXPECT_NE(look, sharp);
    // Too few pixels a scanline (10 x 20 cells: 400 x 300), and symbols: the exact pixels.
    terminal.cell_width_pixels = 10;
    terminal.cell_height_pixels = 20;
    EXPECT_EQ(platform::render_for_terminal(pixels, {40, 15}, 1, 1, terminal, xterm_environment, platform::screen_look::crt).sequences,
              platform::render_for_terminal(pixels, {40, 15}, 1, 1, terminal, xterm_environment).sequences);
    terminal.graphics = platform::terminal_graphics::symbols;
    EXPECT_EQ(platform::render_for_terminal(pixels, {40, 15}, 1, 1, terminal, xterm_environment, platform::screen_look::crt).sequences,
              platform::render_for_terminal(pixels, {40, 15}, 1, 1, terminal, xterm_environment).sequences);
}

TEST(terminal_picture, sixel_and_kitty_terminals_get_pixels) {
    platform::screen_pixels pixels{};
    pixels[200 * platform::screen_width + 320] = 14;
    const struct {
        platform::terminal_graphics graphics;
        std::string begins;
    } cases[] = {{platform::terminal_graphics::sixels, "\033P"}, {platform::terminal_graphics::kitty, "\033_G"}};
    for (const auto& c : cases) {
        platform::terminal_capabilities terminal;
        terminal.graphics = c.graphics;
        terminal.cell_width_pixels = 10;
        terminal.cell_height_pixels = 20;
        const std::string text = platform::render_for_terminal(pixels, {40, 15}, 3, 7, terminal, xterm_environment).sequences;
        EXPECT_EQ(text.rfind("\033[3;7H", 0), 0u);  // from the picture's corner
        EXPECT_NE(text.find(c.begins), std::string::npos);
    }
    // A terminal that reports a thousand cells each way of 64 x 64 pixels: a picture of a few
    // megapixels, in the same proportions, not one of gigabytes.
    const struct {
        platform::cell_size size;
        int cell_width, cell_height;
    } sizes[] = {{{1000, 1000}, 64, 64}, {{40, 15}, 10, 20}, {{30000, 20000}, 8, 8}};
    for (const auto& c : sizes) {
        const platform::cell_size capped = platform::capped_picture(c.size, c.cell_width, c.cell_height);
        const long long drawn = static_cast<long long>(capped.columns) * capped.rows * c.cell_width * c.cell_height;
        EXPECT_LE(drawn, platform::most_picture_pixels) << c.size.columns;
        EXPECT_GE(drawn, std::min(platform::most_picture_pixels / 2, static_cast<long long>(c.size.columns) * c.size.rows * c.cell_width * c.cell_height)) << "shrunk too far";
        EXPECT_NEAR(static_cast<double>(capped.columns) / capped.rows, static_cast<double>(c.size.columns) / c.size.rows, 0.05);
    }
    const platform::cell_size small{40, 15};
    EXPECT_EQ(platform::capped_picture(small, 10, 20).columns, 40);
    EXPECT_EQ(platform::capped_picture(small, 10, 20).rows, 15);
    platform::terminal_capabilities huge;
    huge.graphics = platform::terminal_graphics::sixels;
    huge.cell_width_pixels = huge.cell_height_pixels = 64;
    EXPECT_NE(platform::render_for_terminal(pixels, {1000, 1000}, 1, 1, huge, xterm_environment).sequences.find("\033P"), std::string::npos);
    // A terminal that does not tell its cell size in pixels gets symbols.
    platform::terminal_capabilities unsized;
    unsized.graphics = platform::terminal_graphics::sixels;
    EXPECT_EQ(platform::render_for_terminal(pixels, {40, 15}, 1, 1, unsized, xterm_environment).sequences.find("\033P"), std::string::npos);
}

TEST(terminal_picture, graphics_come_from_what_the_terminal_answers) {
    using platform::terminal_graphics;
    const struct {
        std::string replies;
        bool answered;
        terminal_graphics graphics;
        int cell_width, cell_height;
        std::string keys;
    } cases[] = {
        {"\033[?62;4;22c", true, terminal_graphics::sixels, 0, 0, ""},                  // xterm -ti vt340
        {"\033[?64;1;2;6;9;15;18;21;22c", true, terminal_graphics::symbols, 0, 0, ""},  // no 4: no sixels
        {"\033[?62;14c", true, terminal_graphics::symbols, 0, 0, ""},                   // 14 is not 4
        {"\033_Gi=31;OK\033\\\033[6;20;10t\033[?62;22c", true, terminal_graphics::kitty, 10, 20, ""},
        {"\033_Gi=31;ENOTSUPPORTED\033\\\033[?62;c", true, terminal_graphics::symbols, 0, 0, ""},
        {"x\033[?1;2cy", true, terminal_graphics::symbols, 0, 0, "xy"},  // keys typed meanwhile are kept
        {"", false, terminal_graphics::kitty, 0, 0, ""},                  // no answer: as it was
        {"q", false, terminal_graphics::kitty, 0, 0, "q"},
    };
    // clang-format on
    for (const auto& c : cases) {
        platform::terminal_capabilities found;
        found.graphics = terminal_graphics::kitty;  // what the environment guessed
        std::string keys;
        EXPECT_EQ(platform::read_terminal_answers(c.replies, found, keys), c.answered) << c.replies.substr(1);
        EXPECT_EQ(found.graphics, c.graphics) << c.replies.substr(1);
        EXPECT_EQ(found.cell_width_pixels, c.cell_width) << c.replies.substr(1);
        EXPECT_EQ(found.cell_height_pixels, c.cell_height) << c.replies.substr(1);
        EXPECT_EQ(keys, c.keys) << c.replies.substr(1);
    }
}

// The program in a terminal of the test's own making (a pty), which answers as a sixel
TEST(terminal_picture, late_answers_are_told_from_keys) {
    using platform::answer_match;
    // clang-format off
    const struct {
        const char* bytes;
        answer_match expected;
    } cases[] = {
        {"\033", answer_match::partial},           {"\033[", answer_match::partial},
        {"\033[?62;4", answer_match::partial},     {"\033_Gi=31;OK", answer_match::partial},
        {"\033[?62;4;22c", answer_match::answer},  {"\033[6;20;10t", answer_match::answer},
        {"\033_Gi=31;OK\033\\", answer_match::answer},
        {"\033[A", answer_match::none},            {"\033x", answer_match::none},  // an arrow key; Escape, then x
        {"\033[6;20;10c", answer_match::none},     {"\033[?62;4;22cx", answer_match::none},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(platform::match_terminal_answer(c.bytes), c.expected) << c.bytes + 1;
}

// Looks every 100 ms, up to `seconds`, until `condition` holds; whether it did.
template <typename Condition>
bool wait_until(Condition condition, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// A file of /proc about the process's main thread (whose id is the process's own).
std::string main_thread_file(pid_t process, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(process) + "/task/" + std::to_string(process) + "/" + name);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The process's state in /proc's stat: R running, S waiting, T stopped, Z ended; '?' if gone.
char state_of(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto name_end = text.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= text.size() ? '?' : text[name_end + 2];
}

// Whether the program waits for its key: its main thread blocked in a poll of no end (/proc's
// syscall: the call's number, then its arguments: the descriptors, their count, the timeout).
bool waiting_for_its_key(pid_t process) {
    std::istringstream call(main_thread_file(process, "syscall"));
    std::string number, descriptors, count, timeout;
    if (!(call >> number >> descriptors >> count >> timeout) || number == "running") return false;
    const long called = std::stol(number);
    const unsigned long long limit = std::stoull(timeout, nullptr, 0);
#ifdef SYS_poll
    if (called == SYS_poll) return static_cast<int>(limit) == -1;
#endif
    return called == SYS_ppoll && limit == 0;
}

// Whether a shell waits for a line at its prompt: blocked in a read of its terminal or in a
// select of it (as it waits in another call for a job in the foreground).
bool reads_a_line(pid_t shell) {
    std::istringstream call(main_thread_file(shell, "syscall"));
    std::string number;
    if (!(call >> number) || number == "running") return false;
    const long called = std::stol(number);
#ifdef SYS_select
    if (called == SYS_select) return true;
#endif
    return called == SYS_pselect6 || called == SYS_read;
}

// How often the main thread has gone to sleep of its own accord: once more each time a wait of
// it ends and it waits again.
long sleeps_of(pid_t process) {
    std::istringstream status(main_thread_file(process, "status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return -1;
}

// Whether no signal waits to be taken by the process or any of its threads, and none of its
// threads runs: nothing it was sent is still to come.
bool at_rest(pid_t process) {
    std::error_code gone;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", gone)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("State:", 0) == 0 && line.find('R') != std::string::npos) return false;
            if ((line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) &&
                std::stoull(line.substr(7), nullptr, 16) != 0)
                return false;
        }
    }
    return !gone;
}

// Whether the process is in its terminal's foreground process group (/proc's stat: the group is
// the fifth field, the terminal's foreground group the eighth).
bool in_the_foreground(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string state;
    long parent = 0, group = 0, session = 0, terminal = 0, foreground = 0;
    fields >> state >> parent >> group >> session >> terminal >> foreground;
    return group == foreground;
}

// What a process is doing, for a failure's message: its state and its threads' waits.
std::string what_it_does(pid_t process) {
    std::string said;
    std::error_code gone;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", gone)) {
        std::ifstream status(task.path() / "status"), wchan(task.path() / "wchan");
        std::string line, waits;
        wchan >> waits;
        while (std::getline(status, line))
            if (line.rfind("State:", 0) == 0) said += line.substr(7) + " in " + waits + "; ";
    }
    if (gone) return "ended";
    return said + (in_the_foreground(process) ? "in the foreground" : "in the background");
}

// The process id of the program that the pane's shell started.
pid_t program_in_pane(const std::string& pane_pid) {
    FILE* found = popen(("pgrep -P " + std::to_string(std::atoi(pane_pid.c_str())) + " -x fractal-tree").c_str(), "r");
    int program = 0;
    if (fscanf(found, "%d", &program) != 1) program = 0;
    pclose(found);
    return program;
}

// The program on a pty of its own, as in a terminal without a display: `terminal` is the
// side the test reads and writes, `shown` all the program has written to it.
struct pty_run {
    pid_t child = -1;
    int terminal = -1;
    std::string shown;
};

// Starts the program with `options`, TERM=`term`; standard error to `errors` when one is
// given; SIGHUP ignored when `ignoring_hangup` (as nohup leaves it); through a shell that runs
// `shell_setup` first (a limit: "ulimit -v 90000") when one is given.
pty_run start_on_a_pty(const std::vector<std::string>& options, const std::string& errors = "",
                       bool ignoring_hangup = false, const char* term = "xterm", const std::string& shell_setup = "") {
    pty_run run;
    run.child = forkpty(&run.terminal, nullptr, nullptr, nullptr);
    if (run.child == 0) {
        if (ignoring_hangup) signal(SIGHUP, SIG_IGN);
        setenv("TERM", term, 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (!errors.empty()) dup2(open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        std::vector<std::string> words = {program_path()};
        if (!shell_setup.empty()) words = {"/bin/sh", "-c", shell_setup + "; exec \"$0\" \"$@\"", program_path()};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return run;
}

// Takes what the program wrote within 100 ms; false once it has closed its terminal.
bool read_more(pty_run& run) {
    pollfd wait{run.terminal, POLLIN, 0};
    if (poll(&wait, 1, 100) <= 0) return true;
    char bytes[65536];
    const ssize_t got = read(run.terminal, bytes, sizeof bytes);
    if (got <= 0) return false;
    run.shown.append(bytes, static_cast<std::size_t>(got));
    return true;
}

// How many bytes the test has written that the program has not read yet (on the program's side
// of the pty); -1 if that cannot be told.
int unread_by_the_program(const pty_run& run) {
    const char* name = ptsname(run.terminal);
    const int side = name ? open(name, O_RDWR | O_NOCTTY) : -1;
    int unread = -1;
    if (side >= 0 && ioctl(side, FIONREAD, &unread) != 0) unread = -1;
    if (side >= 0) close(side);
    return unread;
}

bool say(const pty_run& run, const std::string& text) {
    return write(run.terminal, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// The program's wait status once it has ended, waited for up to `seconds`; -1 if it had not
// (it is killed then). The pty is closed.
int end_of(pty_run& run, double seconds) {
    int status = 0;
    pid_t ended = 0;
    for (int tries = 0; tries < static_cast<int>(seconds * 10) && (ended = waitpid(run.child, &status, WNOHANG)) == 0;
         ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (ended == 0) {
        kill(run.child, SIGKILL);
        waitpid(run.child, &status, 0);
        status = -1;
    }
    if (run.terminal >= 0) close(run.terminal);
    run.terminal = -1;
    return status;
}
bool ended_with(int status, int code) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code; }

// terminal does when asked: the picture comes as sixels.
TEST(terminal_answers, a_terminal_that_says_it_has_sixels_gets_sixels) {
    pty_run run = start_on_a_pty({"--terminal"});
    ASSERT_GE(run.child, 0);
    const std::string& shown = run.shown;
    bool asked = false, sent_colour = false, sent_count = false, closed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && read_more(run)) {
        if (!sent_colour && shown.find("use: ") != std::string::npos) sent_colour = say(run, "9\n");
        if (sent_colour && !sent_count && shown.find("iterations to use: ") != std::string::npos)
            sent_count = say(run, "5000\n");
        if (!asked && shown.find("\033[c") != std::string::npos) asked = say(run, "\033[6;20;10t\033[?62;4;22c");
        if (asked && !closed && shown.find("\033P") != std::string::npos &&
            shown.find("\033\\", shown.find("\033P")) != std::string::npos)
            closed = say(run, "x");
    }
    const int status = end_of(run, 30);
    EXPECT_TRUE(asked) << "the terminal was never asked";
    EXPECT_NE(shown.find("\033P"), std::string::npos) << "no sixel picture";
    EXPECT_TRUE(ended_with(status, 0));
}

// What the program wrote to a terminal (a pty) that answers its questions with `answer`, run
// with `options` through a drawing of 5000 iterations to its closing key; and its exit status.
std::pair<std::string, int> shown_on_a_terminal(const std::vector<std::string>& options, const std::string& answer) {
    std::vector<std::string> words = {"--terminal"};
    words.insert(words.end(), options.begin(), options.end());
    pty_run run = start_on_a_pty(words);
    const std::string& shown = run.shown;
    int step = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && read_more(run)) {
        if (step == 0 && shown.find("use: ") != std::string::npos && say(run, "9\n")) step = 1;
        if (step == 1 && shown.find("iterations to use: ") != std::string::npos && say(run, "5000\n")) step = 2;
        if (step == 2 && shown.find("\033[c") != std::string::npos && say(run, answer)) step = 3;
        // The closing key, once the title says the drawing is done.
        if (step == 3 && shown.find("done: a key ends the run\007") != std::string::npos && say(run, "x")) step = 4;
    }
    const int status = end_of(run, 30);
    return {shown, status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(terminal_answers, the_kind_of_picture_and_its_size_can_be_forced) {
    const std::string no_sixels = "\033[?62;22c";  // the device attributes, without sixels
    const auto [sixels, sixel_status] = shown_on_a_terminal({"--terminal-graphics", "sixel"}, no_sixels);
    EXPECT_EQ(sixel_status, 0);
    EXPECT_NE(sixels.find("\033P"), std::string::npos) << "no sixels";
    const auto [plain, plain_status] = shown_on_a_terminal({}, no_sixels);
    EXPECT_EQ(plain_status, 0);
    EXPECT_EQ(plain.find("\033P"), std::string::npos);  // as the terminal said

    // 20 x 5 cells of symbols: the picture's rows start at the five rows in the middle of the
    // 24 of the pty (rows 10 to 14), each at column 31 of its 80.
    const auto [small, small_status] =
        shown_on_a_terminal({"--terminal-size", "20x5", "--terminal-graphics", "symbols"}, no_sixels);
    EXPECT_EQ(small_status, 0);
    for (int row = 10; row <= 14; ++row)
        EXPECT_NE(small.find("\033[" + std::to_string(row) + ";31H"), std::string::npos) << row;
    EXPECT_EQ(small.find("\033[15;31H"), std::string::npos);
}

// A terminal that answers the program's queries only after it has stopped waiting (a slow
// remote link): the late answer is no key, and the run waits for a key pressed.
TEST(terminal_answers, a_late_answer_is_not_taken_for_the_closing_key) {
    pty_run run = start_on_a_pty({"--terminal"});
    ASSERT_GE(run.child, 0);
    const auto wait_for = [&](const std::string& text, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (run.shown.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline &&
               read_more(run)) {}
        return run.shown.find(text) != std::string::npos;
    };
    ASSERT_TRUE(wait_for("use: ", 30));
    ASSERT_TRUE(say(run, "9\n"));
    ASSERT_TRUE(wait_for("iterations to use: ", 30));
    ASSERT_TRUE(say(run, "5000\n"));
    ASSERT_TRUE(wait_for("\033[c", 30));       // asked
    ASSERT_TRUE(wait_for("\033[?1049h", 30));  // given up waiting: the picture follows
    // The drawing done, the program waits for its key.
    ASSERT_TRUE(wait_for("done: a key ends the run\007", 30));
    ASSERT_TRUE(wait_until([&] { return read_more(run) && waiting_for_its_key(run.child); }, 30));
    const long sleeps = sleeps_of(run.child);
    // Each answer, late; the program wakes, reads them all and waits for its key again.
    ASSERT_TRUE(say(run, "\033_Gi=31;OK\033\\\033[6;20;10t\033[?62;4;22c"));
    const auto read_and_waits_again = [&] {
        return read_more(run) && sleeps_of(run.child) > sleeps && unread_by_the_program(run) == 0 &&
               waiting_for_its_key(run.child);
    };
    EXPECT_TRUE(wait_until([&] { return read_and_waits_again() || state_of(run.child) == 'Z'; }, 30))
        << what_it_does(run.child);
    EXPECT_EQ(waitpid(run.child, nullptr, WNOHANG), 0) << "the late answer ended the run";
    ASSERT_TRUE(say(run, "x"));
    EXPECT_TRUE(ended_with(end_of(run, 30), 0));
}

// A terminal that hangs up under the program, which ignores SIGHUP (as nohup, or a session
// leader that outlives the connection, leaves it): a read or a write of it fails, and the run
// ends at once, saving nothing.
struct hang_up_case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::pair<std::string, std::string>> dialogue;  // what to wait for, what to answer
    int bytes_drawn_first;                                      // of picture after the dialogue
    bool raw_first = false;  // and the keys read one by one first, as they are from the drawing on
};

void PrintTo(const hang_up_case& c, std::ostream* out) { *out << c.name; }

class lost_terminal : public ::testing::TestWithParam<hang_up_case> {};

std::string contents_of(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_P(lost_terminal, ends_the_run_at_once_with_nothing_saved) {
    const hang_up_case& c = GetParam();
    scratch_folder scratch{"lost-terminal"};
    const std::string saved = scratch / "tree.png", errors = scratch / "errors";
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--save", saved});
    pty_run run = start_on_a_pty(options, errors, true, "xterm-256color");
    ASSERT_GE(run.child, 0);
    std::size_t step = 0, drawn_from = std::string::npos;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (step == c.dialogue.size() && drawn_from == std::string::npos) drawn_from = run.shown.size();
        if (drawn_from != std::string::npos &&
            run.shown.size() >= drawn_from + static_cast<std::size_t>(c.bytes_drawn_first))
            break;
        if (!read_more(run)) break;
        if (step < c.dialogue.size() && run.shown.find(c.dialogue[step].first) != std::string::npos) {
            ASSERT_TRUE(say(run, c.dialogue[step++].second));
        }
    }
    ASSERT_EQ(step, c.dialogue.size()) << run.shown;
    // The drawing under way: the terminal's mode (which its master side shows) has no line editing.
    const auto raw = [&] {
        termios mode{};
        return tcgetattr(run.terminal, &mode) == 0 && !(mode.c_lflag & ICANON);
    };
    if (c.raw_first) {
        ASSERT_TRUE(wait_until([&] { return read_more(run) && raw(); }, 30)) << run.shown;
    }
    close(run.terminal);  // the terminal hangs up
    run.terminal = -1;
    const int status = end_of(run, 30);
    ASSERT_NE(status, -1) << "still running 30 s after the terminal hung up";
    EXPECT_TRUE(ended_with(status, 1)) << status;
    EXPECT_NE(contents_of(errors).find("fractal-tree: lost the terminal: Input/output error"), std::string::npos)
        << contents_of(errors);
    EXPECT_FALSE(std::filesystem::exists(saved));
}

INSTANTIATE_TEST_SUITE_P(hung_up, lost_terminal,
                         ::testing::Values(hang_up_case{"at_the_first_prompt", {"--headless"}, {{"use: ", ""}}, 0},
                                           hang_up_case{"while_a_headless_run_draws_at_a_pace",
                                                        {"--headless", "--rate", "300000"},
                                                        {{"use: ", "9\n"}, {"iterations to use: ", "3000000\n"}},
                                                        0,
                                                        true},
                                           hang_up_case{"while_a_headless_run_draws_the_longest_count",
                                                        {"--headless"},
                                                        {{"use: ", "9\n"}, {"iterations to use: ", "-1\n"}},
                                                        0,
                                                        true},
                                           hang_up_case{"during_a_paced_drawing",
                                                        {"--terminal", "--rate", "2000"},
                                                        {{"use: ", "9\n"}, {"iterations to use: ", "100000\n"}},
                                                        20000}),
                         [](const auto& test) { return std::string(test.param.name); });

// A terminal that answers the kitty query and reports a cell of 65535 x 65535 pixels: each
// frame is as large as the program ever draws (tens of megabytes), so frames come only as their
// writing allows, and a short run writes a few of them, not one at every look.
TEST(terminal_answers, frames_of_a_huge_cell_come_at_the_pace_of_their_writing) {
    pty_run run = start_on_a_pty({"--terminal"});
    ASSERT_GE(run.child, 0);
    std::uint64_t bytes = 0;
    int step = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::string recent;  // the end of what was shown: the whole would be hundreds of megabytes
    // Read as a terminal on a slow link does, at most about 20 MB a second, so that writing a
    // frame takes about a second.
    std::uint64_t since_pause = 0;
    while (std::chrono::steady_clock::now() < deadline && read_more(run)) {
        since_pause += run.shown.size();
        if (since_pause >= (1u << 20)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            since_pause = 0;
        }
        bytes += run.shown.size();
        recent = recent.substr(recent.size() > 64 ? recent.size() - 64 : 0) + run.shown;
        run.shown.clear();
        if (step == 0 && recent.find("use: ") != std::string::npos && say(run, "9\n")) step = 1, recent.clear();
        if (step == 1 && recent.find("iterations to use: ") != std::string::npos && say(run, "100000\n"))
            step = 2, recent.clear();
        if (step == 2 && recent.find("\033[c") != std::string::npos &&
            say(run, "\033_Gi=31;OK\033\\\033[6;65535;65535t\033[?62;22c"))
            step = 3, recent.clear();
        if (step == 3 && recent.find("done") != std::string::npos && say(run, "x")) step = 4;
    }
    EXPECT_EQ(step, 4);
    EXPECT_TRUE(ended_with(end_of(run, 30), 0));
    // The first frame and the finished picture, about 17 MB each, and perhaps one between.
    EXPECT_LT(bytes, std::uint64_t{60} << 20) << bytes;
}

// Memory that runs out in the terminal (ulimit -v), for the picture, the terminal's picture
// library or its threads: at every limit the run ends with its status and a word, never by a
// crash, and the terminal is given back whole (line editing, echo, its own screen, the cursor).
TEST(terminal_memory, runs_out_with_a_word_and_the_terminal_given_back) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own reservations take more address space than any of these limits";
#endif
    scratch_folder scratch{"terminal-memory"};
    const std::string saved = scratch / "x.png", errors = scratch / "errors";
    int without_library = 0;
    for (int limit : {50000, 70000, 90000, 110000, 160000}) {
        SCOPED_TRACE("ulimit -v " + std::to_string(limit));
        pty_run run = start_on_a_pty({"--terminal", "--save-scale", "8", "--save", saved}, errors, false, "xterm",
                                     "ulimit -v " + std::to_string(limit));
        ASSERT_GE(run.child, 0);
        int step = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && read_more(run)) {
            if (step == 0 && run.shown.find("use: ") != std::string::npos && say(run, "9\n")) step = 1;
            if (step == 1 && run.shown.find("iterations to use: ") != std::string::npos && say(run, "3000000\n"))
                step = 2;
            if (step == 2 && run.shown.find("done") != std::string::npos && say(run, "x")) step = 3;
        }
        termios after{};
        ASSERT_EQ(tcgetattr(run.terminal, &after), 0);
        const int status = end_of(run, 30);
        const std::string said = contents_of(errors);
        ASSERT_NE(status, -1) << run.shown.substr(run.shown.size() > 300 ? run.shown.size() - 300 : 0);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << said;
        EXPECT_EQ(step, 3) << said;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 1)
            EXPECT_NE(said.find("out of memory"), std::string::npos) << said;
        else
            EXPECT_TRUE(ended_with(status, 0)) << said;
        EXPECT_TRUE((after.c_lflag & ECHO) && (after.c_lflag & ICANON));
        EXPECT_NE(run.shown.rfind("\033[?1049l"), std::string::npos);
        EXPECT_GT(run.shown.rfind("\033[?25h"), run.shown.rfind("\033[?25l"));
        without_library += said.find("drawn in braille by the program itself") != std::string::npos;
    }
    EXPECT_GT(without_library, 0) << "no limit was tight enough to do without the picture library";
}

// Headless on a terminal: a person who typed the replies is told what the run waits for; with
// the replies from elsewhere, the last prompt's line is ended for the shell's prompt.
TEST(headless_on_a_terminal, says_that_a_key_ends_the_run_and_ends_its_last_line) {
    pty_run typed = start_on_a_pty({"--headless"});
    ASSERT_GE(typed.child, 0);
    int step = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && step < 3 && read_more(typed)) {
        if (step == 0 && typed.shown.find("use: ") != std::string::npos && say(typed, "9\n")) step = 1;
        if (step == 1 && typed.shown.find("iterations to use: ") != std::string::npos && say(typed, "100\n")) step = 2;
        if (step == 2 && typed.shown.find("fractal-tree: done: a key ends the run\r\n") != std::string::npos &&
            say(typed, "x"))
            step = 3;
    }
    EXPECT_EQ(step, 3) << typed.shown;
    EXPECT_TRUE(ended_with(end_of(typed, 30), 0));

    scratch_folder scratch{"headless-on-a-terminal"};
    { std::ofstream(scratch / "replies") << "9\n100\n"; }
    pty_run piped = start_on_a_pty({"--headless"}, "", false, "xterm", "exec <'" + scratch / "replies" + "'");
    ASSERT_GE(piped.child, 0);
    while (read_more(piped)) {}
    EXPECT_TRUE(ended_with(end_of(piped, 30), 0));
    EXPECT_EQ(piped.shown, "Enter the color (1-15) you wish to use: Enter the number of iterations to use: \r\n");
}

TEST(terminal_option, needs_standard_output_to_be_a_terminal) {
    const auto result = run_program({"--terminal"}, "");
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find("--terminal needs standard output to be a terminal"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

// A private tmux server running one command in a 160 x 50 pane.
class terminal_run : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v tmux >/dev/null") != 0) GTEST_SKIP() << "tmux is not installed";
        socket = "fractal-tree-test-" + std::to_string(getpid());
    }
    void TearDown() override {
        if (!socket.empty()) tmux("kill-server");
    }
    std::string tmux(const std::string& arguments) const {
        std::string output;
        FILE* pipe = popen(("tmux -L " + socket + " " + arguments + " 2>/dev/null").c_str(), "r");
        char buffer[65536];
        std::size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
        pclose(pipe);
        return output;
    }
    // Waits until the pane holds `text` (with its colours when `escapes`); the pane drops blanks
    // at the ends of its lines.
    bool wait_for(const std::string& text, bool escapes = false, double seconds = 30) const {
        return wait_until(
            [&] { return tmux(escapes ? "capture-pane -p -e" : "capture-pane -p").find(text) != std::string::npos; },
            seconds);
    }
    // Waits until the shell's prompt shows again after `marker`: keys typed before the shell
    // reads again (as a stopped or ended job hands the terminal back) could be dropped.
    bool wait_for_prompt_after(const std::string& marker) const {
        return wait_until(
            [&] {
                const std::string pane = tmux("capture-pane -p");
                const auto at = pane.rfind(marker);
                return at != std::string::npos && pane.find("shell>", at + marker.size()) != std::string::npos;
            },
            30);
    }
    // The pane's title, as the program sets it.
    std::string title() const {
        std::string text = tmux("display -p '#{pane_title}'");
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    bool wait_for_title(const std::string& part, double seconds = 30) const {
        return wait_until([&] { return title().find(part) != std::string::npos; }, seconds);
    }
    // The program that the pane's shell (its command) started.
    pid_t pane_program() const { return program_in_pane(tmux("list-panes -F '#{pane_pid}'")); }
    // Waits up to `seconds` for the pane to show a progress bar with a cell filled (the first
    // may be drawn before a whole cell is done) or a line "done": the pane then, or empty.
    std::string bar_or_end(double seconds) const {
        std::string pane;
        const auto seen = [&] {
            pane = tmux("capture-pane -p");
            return pane.find("[#") != std::string::npos || pane.find("done ") != std::string::npos;
        };
        return wait_until(seen, seconds) ? pane : std::string();
    }
    std::string read_file(const std::string& name) const {
        std::ifstream in(folder + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Ends this test's tmux server and takes a new one for what follows: a server still
    // shutting down must not receive the next session.
    void next_server() {
        tmux("kill-server");
        socket += "-next";
    }
    // The shell command that runs the program in the pane as a user does: the terminal's
    // settings listed before (before) and after (after) it, its exit status kept (status).
    // `first` runs before the first listing, `setup` and `restore` just before the program and
    // just after it.
    std::string listed_run(const std::string& first = "", const std::string& setup = "",
                           const std::string& restore = "") const {
        return first + "stty -a > " + folder + "/before; " + setup +
               "env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color " + program_path() + "; echo \\$? > " + folder +
               "/status; " + restore + "stty -a > " + folder + "/after; sleep 60";
    }
    // An interactive shell in the pane, for job control, its settings listed (before), and the
    // program (with `options`) as its foreground job, answered and drawn: whether it came so far.
    bool drawn_under_a_shell(const std::string& options) const {
        tmux("new-session -d -x 120 -y 40 \"env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color PS1='shell> ' bash "
             "--norc -i\"");
        if (!wait_for("shell>")) return false;
        tmux("send-keys 'stty -a > " + folder + "/before' Enter");
        tmux("send-keys '" + program_path() + options + "' Enter");
        if (!wait_for("Enter the color (1-15) you wish to use:")) return false;
        tmux("send-keys 9 Enter 5000 Enter");
        return wait_for("\033[94m", true);
    }
    // Waits up to `seconds` for a file of the folder to be written (a status, a stty listing).
    void wait_for_file(const std::string& name, double seconds = 30) const {
        wait_until([&] { return !read_file(name).empty(); }, seconds);
    }
    scratch_folder scratch{"terminal"};
    const std::string folder = scratch.path();
    std::string socket;
};

TEST_F(terminal_run, asks_draws_the_tree_in_yellow_cells_and_ends_on_a_key_with_the_terminal_as_it_was) {
    tmux("new-session -d -x 160 -y 50 \"" + listed_run() + "\"");
    ASSERT_TRUE(wait_for("Enter the color (1-15) you wish to use:"));
    tmux("send-keys 14 Enter");
    ASSERT_TRUE(wait_for("Enter the number of iterations to use:"));
    tmux("send-keys 32767 Enter");
    ASSERT_TRUE(wait_for("\033[93m", true));
    // The tree's cells: braille or block symbols, and more than a few of them.
    const std::string pane = tmux("capture-pane -p");
    int symbols = 0;
    for (std::size_t at = 0; (at = pane.find("\xe2", at)) != std::string::npos; ++at) ++symbols;
    EXPECT_GT(symbols, 300);
    // Done, and waiting for the key.
    ASSERT_TRUE(wait_for_title("done: a key ends the run")) << title();
    const pid_t program = pane_program();
    EXPECT_TRUE(wait_until([&] { return waiting_for_its_key(program); }, 30)) << what_it_does(program);
    EXPECT_EQ(read_file("status"), "");

    tmux("send-keys x");
    wait_for_file("after");
    EXPECT_EQ(read_file("status"), "0\n");
    EXPECT_EQ(read_file("after"), read_file("before"));
    EXPECT_FALSE(read_file("before").empty());
}

TEST_F(terminal_run, a_long_headless_run_shows_a_progress_bar_below_the_prompts_and_erases_it) {
    // Four seconds at a pace: long enough for the bar, at no cost to the machine.
    const std::string script = "printf '15\\n200000\\n\\n' | " + program_path() + " --headless --rate 50000 --save " +
                               folder + "/tree.png; status=\\$?; echo; echo done \\$status; sleep 60";
    tmux("new-session -d -x 100 -y 10 \"" + script + "\"");
    const std::string bar = bar_or_end(10);
    ASSERT_FALSE(bar.empty());
    EXPECT_NE(bar.find(" it/s "), std::string::npos) << bar;
    EXPECT_NE(bar.find("%"), std::string::npos);
    EXPECT_NE(bar.find(" s left"), std::string::npos);
    EXPECT_NE(bar.find("[#"), std::string::npos);
    ASSERT_TRUE(wait_for("done 0", false, 30));
    // Erased at the end, and the prompts it stood below are still there.
    const std::string pane = tmux("capture-pane -p");
    EXPECT_EQ(pane.find("it/s"), std::string::npos) << pane;
    EXPECT_NE(pane.find("Enter the color (1-15) you wish to use: Enter the number of iterations to use:"),
              std::string::npos)
        << pane;
}

TEST_F(terminal_run, a_long_poster_shows_its_progress_as_a_drawing_does_and_says_where_it_was_saved) {
    // On one core, a drawing of about a second and a poster of 8000 x 6000 samples that takes
    // seconds, several times the second before a bar shows on the fastest machine: its walk, and
    // its rows. (The poster's walk is not paced by --rate: only the work can make it long.)
    const std::string script = "printf '10\\n600000000\\n' | taskset -c 0 " + program_path() +
                               " --headless --view -0.3,-0.05,0.3,0.4 --size 4000x3000 --shade --save " + folder +
                               "/poster.png; echo done \\$?; sleep 60";
    tmux("new-session -d -x 100 -y 10 \"" + script + "\"");
    const std::string bar = bar_or_end(60);
    ASSERT_FALSE(bar.empty());
    EXPECT_NE(bar.find(" s left"), std::string::npos) << bar;
    ASSERT_TRUE(wait_for("done 0", false, 120));
    const std::string pane = tmux("capture-pane -p");
    EXPECT_EQ(pane.find("s left"), std::string::npos) << pane;  // erased
    EXPECT_NE(pane.find("fractal-tree: saved '" + folder + "/poster.png', 4000 x 3000"), std::string::npos) << pane;
}

TEST_F(terminal_run, a_progress_bar_is_erased_when_a_signal_ends_the_run) {
    // The program runs in the background of the pane's shell, its replies from a file, so that
    // the test can end it by SIGTERM while its bar shows.
    const std::string script = "printf '15\\n200000\\n' > " + folder + "/replies; " + program_path() +
                               " --headless --rate 50000 < " + folder + "/replies & echo \\$! > " + folder +
                               "/pid; wait \\$!; echo done \\$?; sleep 60";
    tmux("new-session -d -x 100 -y 10 \"" + script + "\"");
    ASSERT_TRUE(wait_for("it/s")) << tmux("capture-pane -p");
    wait_for_file("pid");
    ASSERT_EQ(kill(std::stoi(read_file("pid")), SIGTERM), 0);
    ASSERT_TRUE(wait_for("done 143")) << tmux("capture-pane -p");
    const std::string pane = tmux("capture-pane -p");
    EXPECT_EQ(pane.find("it/s"), std::string::npos) << pane;
    EXPECT_NE(pane.find("Enter the number of iterations to use:"), std::string::npos) << pane;
}

TEST_F(terminal_run, a_key_typed_while_drawing_is_the_closing_key) {
    // The share drawn as the run shows it: in the title ("37% drawn"), or headless on its
    // progress bar ("[###...]  37%  20000 it/s"); -1 while it shows none.
    const auto share_shown = [&](bool in_title) {
        const std::string text = in_title ? title() : tmux("capture-pane -p");
        auto at = text.find(in_title ? "% drawn" : " it/s");
        if (at != std::string::npos && !in_title) at = text.rfind('%', at);
        if (at == std::string::npos) return -1;
        auto from = at;
        while (from > 0 && std::isdigit(static_cast<unsigned char>(text[from - 1]))) --from;
        return from == at ? -1 : std::stoi(text.substr(from, at - from));
    };
    const struct {
        const char* name;
        std::string mode;
        bool in_title;
    } cases[] = {{"terminal", "", true}, {"headless on a terminal", " --headless", false}};
    // Five seconds at a pace: a drawing to type into, at no cost to the machine.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((folder + "/status").c_str());
        const std::string script = "env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color " + program_path() + c.mode +
                                   " --rate 20000; echo \\$? > " + folder + "/status; sleep 60";
        tmux("new-session -d -x 120 -y 40 \"" + script + "\"");
        ASSERT_TRUE(wait_for("Enter the color (1-15) you wish to use:"));
        tmux("send-keys 9 Enter 100000 Enter");
        ASSERT_TRUE(wait_until([&] { return share_shown(c.in_title) >= 0; }, 60)) << title() << tmux("capture-pane -p");
        tmux("send-keys x");  // while it draws
        // The drawing goes on after the key, which waits for the tree to be done: a fifth more of
        // it (a second, frames and looks at the keys) is drawn.
        const int at_the_key = share_shown(c.in_title);
        ASSERT_TRUE(
            wait_until([&] { return share_shown(c.in_title) >= at_the_key + 20 || !read_file("status").empty(); }, 60));
        EXPECT_EQ(read_file("status"), "") << "the key ended the drawing at " << at_the_key << "%";
        wait_for_file("status", 60);
        EXPECT_EQ(read_file("status"), "0\n");
        next_server();
    }
}

TEST_F(terminal_run, a_resize_leaves_nothing_of_the_old_picture) {
    const std::string script = "env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color " + program_path() + "; sleep 60";
    tmux("new-session -d -x 160 -y 50 \"" + script + "\"");
    ASSERT_TRUE(wait_for("Enter the color (1-15) you wish to use:"));
    tmux("send-keys 15 Enter 32767 Enter");
    ASSERT_TRUE(wait_for("\033[97m", true));
    tmux("resize-window -x 80 -y 24");
    // At 80 x 24 the 4:3 picture is 64 columns wide, centred: the last 8 columns of every row
    // are outside it, where the large picture was drawn before (its trunk among them). The rows
    // with anything there, and the rows and symbols of the pane.
    std::string pane, beyond;
    int row_count = 0, symbols = 0;
    const auto look = [&] {
        pane = tmux("capture-pane -p");
        beyond.clear();
        row_count = symbols = 0;
        std::istringstream rows(pane);
        for (std::string row; std::getline(rows, row); ++row_count) {
            // Columns, not bytes: each UTF-8 character is one cell.
            int column = 0;
            bool past = false;
            for (const char c : row) {
                if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
                symbols += c == '\xe2';
                past = past || (column > 72 && c != ' ');
            }
            if (past) beyond += "row " + std::to_string(row_count) + ": " + row + "\n";
        }
        return beyond.empty() && symbols >= 50;
    };
    // Drawn again at the new size: the picture, and nothing beyond it.
    EXPECT_TRUE(wait_until(look, 30)) << beyond << symbols << " symbols in\n" << pane;
    EXPECT_GE(row_count, 20);
}

// Ctrl+C, SIGTERM and SIGHUP while the picture waits for its key: the program ends at once and
// the terminal gets its settings and its own screen back.
class terminal_signal : public terminal_run, public ::testing::WithParamInterface<int> {};

TEST_P(terminal_signal, gives_the_terminal_back) {
    const int signal_number = GetParam();
    // The shell traps Ctrl+C so that it outlives the program and reports how it ended.
    tmux("new-session -d -x 120 -y 40 \"" + listed_run("trap true INT; ") + "\"");
    ASSERT_TRUE(wait_for("Enter the color (1-15) you wish to use:"));
    tmux("send-keys 9 Enter 5000 Enter");
    ASSERT_TRUE(wait_for("\033[94m", true));  // light blue: the picture is up
    if (signal_number == SIGINT) {
        tmux("send-keys C-c");
    } else {
        const std::string shell = tmux("list-panes -F '#{pane_pid}'");
        std::system(
            ("pkill -" + std::to_string(signal_number) + " -P " + std::to_string(std::atoi(shell.c_str()))).c_str());
    }
    wait_for_file("after");
    EXPECT_EQ(read_file("status"), std::to_string(128 + signal_number) + "\n");
    EXPECT_EQ(read_file("after"), read_file("before"));
    // The alternate screen is left: the dialogue is on the screen again, the picture gone.
    const std::string pane = tmux("capture-pane -p");
    EXPECT_NE(pane.find("Enter the color (1-15) you wish to use: 9"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("\xe2\xa0"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(signals, terminal_signal, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT));

// The mask of signals a thread holds, from its status in /proc.
unsigned long long blocked_signals(const std::string& task) {
    std::ifstream status(task + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    return 0;
}

TEST_F(terminal_run, every_thread_holds_the_termination_signals_for_the_one_that_takes_them) {
    // With the picture up, the terminal's graphics library has its own threads; a signal sent to
    // the program must not be taken by one of them in the middle of a save, but by the thread
    // the program keeps for them.
    tmux("new-session -d -x 120 -y 40 \"" + listed_run("trap true INT; ") + "\"");
    ASSERT_TRUE(wait_for("Enter the color (1-15) you wish to use:"));
    tmux("send-keys 9 Enter 5000 Enter");
    ASSERT_TRUE(wait_for("\033[94m", true));
    const int shell = std::atoi(tmux("list-panes -F '#{pane_pid}'").c_str());
    FILE* found = popen(("pgrep -P " + std::to_string(shell) + " -x fractal-tree").c_str(), "r");
    int program = 0;
    ASSERT_EQ(fscanf(found, "%d", &program), 1);
    pclose(found);
    unsigned long long termination = 0;
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) termination |= 1ull << (signal_number - 1);
    // One thread waits for them (and, as it waits, the kernel shows them as not held there);
    // every other holds them.
    int takers = 0, others = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(program) + "/task")) {
        std::ifstream waiting_in(task.path() / "wchan");
        std::string function;
        waiting_in >> function;
        if (function.find("sigtimedwait") != std::string::npos) {
            ++takers;
            continue;
        }
        ++others;
        EXPECT_EQ(blocked_signals(task.path()) & termination, termination) << task.path() << " " << function;
    }
    EXPECT_EQ(takers, 1);
    EXPECT_GE(others, 1);
    // And one of them takes them: Ctrl+C ends the run as before.
    tmux("send-keys C-c");
    wait_for_file("after");
    EXPECT_EQ(read_file("status"), "130\n");
    EXPECT_EQ(read_file("after"), read_file("before"));
}

TEST_F(terminal_run, ctrl_z_gives_the_terminal_back_and_fg_takes_it_again) {
    ASSERT_TRUE(drawn_under_a_shell(""));
    tmux("send-keys C-z");
    ASSERT_TRUE(wait_for_prompt_after("Stopped")) << tmux("capture-pane -p");
    tmux("send-keys 'stty -a > " + folder + "/stopped' Enter");
    wait_for_file("stopped");
    EXPECT_EQ(read_file("stopped"), read_file("before"));  // echo and line editing back for the shell
    tmux("send-keys clear Enter fg Enter");
    ASSERT_TRUE(wait_for("\033[94m", true)) << tmux("capture-pane -p");  // the picture again
    tmux("send-keys x");                                                 // one key, read raw again, ends the run
    ASSERT_TRUE(wait_for_prompt_after("shell> fg")) << tmux("capture-pane -p");
    tmux("send-keys 'echo $? > " + folder + "/status' Enter");
    wait_for_file("status");
    EXPECT_EQ(read_file("status"), "0\n");
}

// A storm of job control, as a signal sender makes one: Ctrl+Z, a resize and a continue, again
// and again, `cycles` times or for `seconds`, whichever ends first; the last is a continue.
void send_stop_storm(pid_t program, int cycles, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (int cycle = 0; cycle < cycles && std::chrono::steady_clock::now() < until; ++cycle) {
        ::kill(program, SIGTSTP);
        ::kill(program, SIGWINCH);
        ::kill(program, SIGCONT);
    }
    ::kill(program, SIGCONT);
}

TEST_F(terminal_run, a_storm_of_stops_and_continues_neither_crashes_nor_changes_the_picture) {
    // The program as the pane's own command, where no shell takes the stops: each continue
    // resumes it. The picture it saves is the one a headless run of the same replies saves.
    const std::string run = "stty -a > " + folder + "/before; env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color " +
                            program_path() + " --terminal --rate 5000000 --save " + folder +
                            "/stormed.png; echo \\$? > " + folder + "/status; stty -a > " + folder + "/after; sleep 60";
    tmux("new-session -d -x 120 -y 40 \"" + run + "\"");
    ASSERT_TRUE(wait_for("Enter the color (1-15) you wish to use:"));
    tmux("send-keys 9 Enter 20000000 Enter");
    ASSERT_TRUE(wait_for("\033[94m", true));
    const pid_t program = program_in_pane(tmux("list-panes -F '#{pane_pid}'"));
    ASSERT_GT(program, 0);
    send_stop_storm(program, 50000, 3);
    ASSERT_EQ(::kill(program, 0), 0) << "the program ended in the storm";
    ASSERT_TRUE(wait_for("\033[94m", true));  // the picture again
    // Once it is drawn (a paced 20 million takes 4 s), one key ends the run.
    ASSERT_TRUE(wait_for_title("done: a key ends the run", 120)) << title() << what_it_does(program);
    tmux("send-keys x");
    wait_for_file("after");
    EXPECT_EQ(read_file("status"), "0\n") << tmux("capture-pane -p");
    EXPECT_EQ(read_file("after"), read_file("before"));
    program_run headless;
    // By the same name (which the picture's command line says), in a folder of its own.
    std::filesystem::create_directory(folder + "/calm");
    headless.arguments = {"--headless", "--save", folder + "/calm/stormed.png"};
    headless.input = "9\n20000000\n";
    ASSERT_EQ(run_program(headless).exit_status, 0);
    EXPECT_EQ(read_file("stormed.png"), read_file("calm/stormed.png"));
}

TEST_F(terminal_run, after_a_storm_of_stops_under_a_shell_one_fg_resumes_it) {
    ASSERT_TRUE(drawn_under_a_shell(" --terminal"));
    const pid_t program = program_in_pane(tmux("list-panes -F '#{pane_pid}'"));
    ASSERT_GT(program, 0);
    send_stop_storm(program, 300, 10);
    // Once the storm has passed, the shell has the terminal and waits for a line (the program,
    // continued in the background, stopped to wait for it, or still waiting for its key), or
    // the program kept it and waits for its key with nothing of the storm still to take; there
    // the user's Ctrl+Z gives it to the shell. (The pane is no witness: where a continue came as
    // the shell took a stop, the program may have drawn over the shell's lines.)
    const pid_t shell = std::atoi(tmux("list-panes -F '#{pane_pid}'").c_str());
    const auto settled = [&] {
        if (in_the_foreground(program)) return waiting_for_its_key(program) && at_rest(program);
        return reads_a_line(shell) && (state_of(program) == 'T' || at_rest(program));
    };
    ASSERT_TRUE(wait_until(settled, 30)) << tmux("capture-pane -p") << what_it_does(program);
    if (in_the_foreground(program)) tmux("send-keys C-z");
    ASSERT_TRUE(wait_until([&] { return !in_the_foreground(program) && reads_a_line(shell); }, 30))
        << tmux("capture-pane -p") << what_it_does(program);
    tmux("send-keys 'stty -a > " + folder + "/stopped' Enter");
    wait_for_file("stopped");
    EXPECT_EQ(read_file("stopped"), read_file("before"));
    tmux("send-keys clear Enter fg Enter");
    // One fg, and the program has the terminal again, waiting for its key over its picture.
    ASSERT_TRUE(wait_until([&] { return in_the_foreground(program) && waiting_for_its_key(program); }, 30))
        << tmux("capture-pane -p") << what_it_does(program);
    EXPECT_TRUE(wait_for("\033[94m", true)) << tmux("capture-pane -p");
    tmux("send-keys x");  // one key ends it
    ASSERT_TRUE(wait_until([&] { return ::kill(program, 0) != 0; }, 30))
        << tmux("capture-pane -p") << what_it_does(program);
    ASSERT_TRUE(wait_until([&] { return reads_a_line(shell); }, 30)) << tmux("capture-pane -p");  // the shell's prompt
    tmux("send-keys 'echo $? > " + folder + "/status' Enter");
    wait_for_file("status");
    EXPECT_EQ(read_file("status"), "0\n");
}

TEST_F(terminal_run, an_absurd_size_is_drawn_capped_and_the_terminal_given_back) {
    // The settings are listed before the size is made absurd, and after it is put back.
    tmux("new-session -d -x 120 -y 40 \"" + listed_run("", "stty rows 65535 cols 65535; ", "stty rows 40 cols 120; ") +
         "\"");
    ASSERT_TRUE(wait_for("Enter the color (1-15) you wish to use:"));
    tmux("send-keys 9 Enter 100 Enter");
    ASSERT_TRUE(wait_for_title("done: a key ends the run")) << title();
    tmux("send-keys x");
    wait_for_file("after");
    EXPECT_EQ(read_file("status"), "0\n");
    EXPECT_EQ(read_file("after"), read_file("before"));
}

TEST_F(terminal_run, a_dumb_terminal_gets_no_picture_and_the_c_locale_ascii_symbols) {
    const std::string dumb = "env -u DISPLAY -u WAYLAND_DISPLAY TERM=dumb " + program_path() + " --terminal 2> " +
                             folder + "/errors; echo \\$? > " + folder + "/status; sleep 60";
    tmux("new-session -d -x 120 -y 40 \"" + dumb + "\"");
    wait_for_file("status");
    EXPECT_EQ(read_file("status"), "1\n");
    EXPECT_NE(read_file("errors").find("cannot draw pictures"), std::string::npos) << read_file("errors");
    next_server();

    const std::string ascii = "env -u DISPLAY -u WAYLAND_DISPLAY -u LC_ALL -u LC_CTYPE LANG=C TERM=xterm-256color " +
                              program_path() + "; sleep 60";
    tmux("new-session -d -x 120 -y 40 \"" + ascii + "\"");
    ASSERT_TRUE(wait_for("Enter the color (1-15) you wish to use:"));
    tmux("send-keys 14 Enter 32767 Enter");
    ASSERT_TRUE(wait_for("\033[93m", true));
    const std::string pane = tmux("capture-pane -p");
    int drawn = 0;
    for (const char c : pane) {
        EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "a character the C locale cannot show";
        if (c != ' ' && c != '\n') ++drawn;
        if (static_cast<unsigned char>(c) >= 0x80) break;
    }
    EXPECT_GT(drawn, 300);
}

TEST_F(terminal_run, the_title_says_what_the_run_is_at_and_is_given_back_and_ctrl_c_ends_a_paced_run_at_once) {
    const std::string program = "env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color " + program_path();
    // The shell traps Ctrl+C so that it outlives the program and reports how it ended.
    const std::string script = "trap true INT; printf '\\\\033]2;before\\\\007'; " + program + "; echo \\$? > " +
                               folder + "/first; read go; " + program + " --rate 1000; echo \\$? > " + folder +
                               "/second; sleep 60";
    tmux("new-session -d -x 160 -y 50 \"" + script + "\"");
    ASSERT_TRUE(wait_for("Enter the color (1-15) you wish to use:"));
    EXPECT_EQ(title(), "fractal-tree");
    tmux("send-keys 9 Enter 100 Enter");
    EXPECT_TRUE(wait_for_title("fractal-tree - done: a key ends the run")) << title();
    tmux("send-keys x");
    wait_for_file("first");
    EXPECT_EQ(read_file("first"), "0\n");
    EXPECT_TRUE(wait_for_title("before")) << title();

    // A thousand iterations a second for a thousand seconds: Ctrl+C ends it at once.
    tmux("send-keys Enter");  // the shell goes on to the next run
    ASSERT_TRUE(wait_for_title("fractal-tree")) << title();
    tmux("send-keys 9 Enter 1000000 Enter");
    ASSERT_TRUE(wait_for_title("% drawn")) << title();
    tmux("send-keys C-c");
    wait_for_file("second");
    EXPECT_EQ(read_file("second"), "130\n");
    EXPECT_TRUE(wait_for_title("before")) << title();
}

TEST_F(terminal_run, again_gives_the_terminal_back_for_each_dialogue_until_the_input_ends) {
    const std::string script = "env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color " + program_path() +
                               " --again; echo \\$? > " + folder + "/status; sleep 60";
    tmux("new-session -d -x 160 -y 50 \"" + script + "\"");
    ASSERT_TRUE(wait_for("Enter the color (1-15) you wish to use:"));
    tmux("send-keys 9 Enter 3000 Enter");
    ASSERT_TRUE(wait_for("\033[94m", true));  // the first picture, in light blue
    const auto prompts_shown = [&](std::size_t wanted) {
        return wait_until(
            [&] {
                const std::string pane = tmux("capture-pane -p");
                std::size_t found = 0;
                for (std::size_t at = 0; (at = pane.find("Enter the color", at)) != std::string::npos; ++at) ++found;
                return found >= wanted;
            },
            10);
    };
    tmux("send-keys x");
    // The next dialogue on the terminal's own screen, with echo.
    ASSERT_TRUE(prompts_shown(2)) << tmux("capture-pane -p");
    tmux("send-keys 12 Enter");
    ASSERT_TRUE(wait_for("Enter the color (1-15) you wish to use: 12"));
    tmux("send-keys 5000 Enter");
    ASSERT_TRUE(wait_for("\033[91m", true));  // the second, in light red
    EXPECT_EQ(read_file("status"), "");
    tmux("send-keys x");
    ASSERT_TRUE(prompts_shown(3)) << tmux("capture-pane -p");
    tmux("send-keys C-d");  // the input ends at the next colour prompt: the run ends there
    wait_for_file("status");
    EXPECT_EQ(read_file("status"), "0\n");
}

}  // namespace
