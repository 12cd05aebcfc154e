// The real window under a private X server, typed at with xdotool and looked at with import.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/backends/window/window_layout.h"
#include "platform/look/crt.h"
#include "platform/screen/font.h"
#include "platform/screen/pixels.h"
#include "platform/view/view.h"
#include "tests/desktop.h"
#include "tests/expected_picture.h"
#include "tests/gif_read.h"
#include "tests/png_read.h"
#include "tests/reference_tree.h"
#include "tests/run_program.h"
#include "tests/scanlines.h"
#include "tests/scratch_folder.h"
#if FRACTAL_TREE_HAS_VIDEO
#include "tests/video_read.h"
#endif

namespace {

TEST(window_layout, the_picture_is_the_largest_centred_4_by_3) {
    const struct {
        int width, height;
        platform::picture_place place;
    } cases[] = {{640, 480, {0, 0, 640, 480}},
                 {1000, 480, {180, 0, 640, 480}},
                 {500, 900, {0, 262, 500, 375}},
                 {1, 1, {0, 0, 1, 0}}};
    for (const auto& c : cases) {
        const auto place = platform::place_picture(c.width, c.height);
        EXPECT_EQ(place.left, c.place.left) << c.width << "x" << c.height;
        EXPECT_EQ(place.top, c.place.top) << c.width << "x" << c.height;
        EXPECT_EQ(place.width, c.place.width) << c.width << "x" << c.height;
        EXPECT_EQ(place.height, c.place.height) << c.width << "x" << c.height;
    }
}

TEST(window_layout, a_surface_at_an_old_address_with_another_size_is_new) {
    int storage = 0;
    const platform::surface_identity old_surface{&storage, 640, 480};
    EXPECT_EQ(old_surface, (platform::surface_identity{&storage, 640, 480}));
    EXPECT_NE(old_surface, (platform::surface_identity{&storage, 1280, 960}));
    EXPECT_NE(old_surface, (platform::surface_identity{&storage, 640, 481}));
    EXPECT_NE(old_surface, (platform::surface_identity{nullptr, 640, 480}));
}

using expected::palette;

class window_run : public ::testing::Test {
protected:
    void SetUp() override {
        if (desktop.display().empty()) GTEST_SKIP() << "Xvfb could not be started";
    }
    // A home of the test's own, so that no picture ever goes to the user's pictures folder.
    std::vector<std::string> environment() const {
        return {"DISPLAY=" + desktop.display(), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "HOME=" + folder + "/home",
                "XDG_CONFIG_HOME"};
    }

    // The window's picture now (empty where none could be taken).
    rgb_picture screenshot(unsigned long window) {
        const std::string path = folder + "/shot" + std::to_string(shots_taken++) + ".png";
        if (!desktop.screenshot(window, path)) return {};
        return read_png_file_as_rgb(path);
    }

    // The window's picture once the title has `part` (the program says a state there after
    // the frame that shows it); empty, and a failure, if it never comes.
    rgb_picture screenshot_once_titled(unsigned long window, const std::string& part, double seconds = 60) {
        if (!desktop.wait_for_title(window, part, seconds)) {
            ADD_FAILURE() << "the title never had '" << part << "': " << desktop.title(window);
            return {};
        }
        return screenshot(window);
    }

    // The picture of the view shown, once the title says it is complete, and the options of
    // that view.
    std::pair<rgb_picture, std::vector<std::string>> complete_view(unsigned long window, double seconds = 60);

    // The window's pictures, taken until one `shows` what is waited for or `seconds` are over:
    // the last one taken.
    template <typename condition>
    rgb_picture screenshot_showing(unsigned long window, const condition& shows, double seconds = 60) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        rgb_picture now = screenshot(window);
        while (!(!now.pixels.empty() && shows(now)) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            now = screenshot(window);
        }
        return now;
    }

    // Starts the program with `arguments` (standard error to `errors`, in `working_folder`, when
    // given) and waits for its window: its id, or 0 if none came.
    // `run_under`: a command the program is started by (a shell's setting, taskset).
    unsigned long open(const std::vector<std::string>& arguments, const std::string& errors = "",
                       const std::string& working_folder = "", const std::vector<std::string>& run_under = {}) {
        program.reset();
        program.emplace(arguments, environment(), errors, working_folder, run_under);
        return desktop.wait_for_window("fractal-tree", 30);
    }

    // Waits up to 5 s for the title to show no view (the screen is back); whether it did.
    bool view_gone(unsigned long window) const {
        for (int waits = 0; waits < 100 && desktop.title(window).find("--view") != std::string::npos; ++waits)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return desktop.title(window).find("--view") == std::string::npos;
    }

    // Types the two replies as a person does, each ended with Return.
    void answer(unsigned long window, const std::string& colour, const std::string& count) {
        desktop.type(window, colour);
        desktop.key(window, "Return");
        desktop.type(window, count);
        desktop.key(window, "Return");
    }

    virtual_desktop desktop;
    std::optional<background_program> program;
    scratch_folder scratch{"window"};
    const std::string folder = scratch.path();
    int shots_taken = 0;
};

// The options of the view a title gives (from "--view" on), or none.
std::vector<std::string> view_options_in(const std::string& title) {
    const auto at = title.find("--view ");
    if (at == std::string::npos) return {};
    std::istringstream words(title.substr(at));
    std::vector<std::string> options;
    for (std::string word; words >> word;) options.push_back(word);
    return options;
}

std::pair<rgb_picture, std::vector<std::string>> window_run::complete_view(unsigned long window, double seconds) {
    if (!desktop.wait_for_title(window, " - view complete - ", seconds)) {
        ADD_FAILURE() << "the view was never complete: " << desktop.title(window);
        return {};
    }
    const std::string title = desktop.title(window);
    return {screenshot(window), view_options_in(title)};
}

// The width across of the view the title gives (0 without one).
double view_across(const std::string& title) {
    const std::vector<std::string> shown = view_options_in(title);
    if (shown.size() != 4) return 0;
    const std::optional<platform::plane_rect> rect = platform::read_rect(shown[1]);
    return rect ? rect->x1 - rect->x0 : 0;
}

// The share of the drawing the title gives ("... 42% drawn"), or -1.
int drawn_share(const std::string& title) {
    const auto at = title.find("% drawn");
    if (at == std::string::npos) return -1;
    auto from = at;
    while (from > 0 && std::isdigit(static_cast<unsigned char>(title[from - 1]))) --from;
    return std::atoi(title.c_str() + from);
}

// Every window pixel is the screen pixel that nearest-neighbour scaling puts there.
void expect_screen_in_window(const rgb_picture& shot, const decoded_png& screen) {
    ASSERT_EQ(shot.width, 640u);
    ASSERT_EQ(shot.height, 480u);
    int wrong = 0;
    for (std::uint32_t row = 0; row < 480; ++row)
        for (std::uint32_t column = 0; column < 640; ++column)
            wrong += shot.at(column, row) != palette[screen.pixels[expected::screen_row_of(row, 480) * 640 + column]];
    EXPECT_EQ(wrong, 0);
}

TEST_F(window_run, shows_the_prompt_draws_the_exact_tree_and_ends_on_a_key) {
    const std::string saved = folder + "/window.png";
    const unsigned long window = open({"--scale", "1", "--save", saved});
    ASSERT_NE(window, 0u);

    // The colour prompt, in the font's grey, from the top left.
    const std::string prompt = "Enter the color (1-15) you wish to use: ";
    const auto prompt_shown = [](const rgb_picture& shot) {
        for (std::uint32_t column = 0; column < 8 * 40 && column < shot.width; ++column)
            for (std::uint32_t row = 0; row < 14 && row < shot.height; ++row)
                if (shot.at(column, row) == 0xAAAAAAu) return true;
        return false;
    };
    const rgb_picture first = screenshot_showing(window, prompt_shown);
    ASSERT_EQ(first.width, 640u);
    int wrong = 0;
    for (int row = 0; row < 480 && expected::screen_row_of(row, 480) < 14; ++row)
        for (std::uint32_t column = 0; column < prompt.size() * 8; ++column) {
            const auto glyph = platform::font_glyphs[static_cast<unsigned char>(prompt[column / 8])];
            const bool lit = glyph[expected::screen_row_of(row, 480)] & (0x80 >> (column % 8));
            wrong += first.at(column, static_cast<std::uint32_t>(row)) != (lit ? 0xAAAAAAu : 0u);
        }
    EXPECT_EQ(wrong, 0);

    answer(window, "14", "32767");
    const rgb_picture drawn = screenshot_once_titled(window, "done: a key ends the run");
    EXPECT_TRUE(program->running());

    const std::string headless = folder + "/headless.png";
    ASSERT_EQ(run_program({"--headless", "--save", headless}, "14\n32767\n").exit_status, 0);
    const decoded_png expected = read_png_file(headless);
    ASSERT_TRUE(expected.ok);
    expect_screen_in_window(drawn, expected);

    desktop.key(window, "space");
    EXPECT_EQ(program->wait(5), 0);
    EXPECT_EQ(read_png_file(saved).pixels, expected.pixels);
}

TEST_F(window_run, line_ends_typed_as_text_end_the_replies_and_serve_as_the_key) {
    const std::string saved = folder + "/window.png", headless = folder + "/headless.png";
    const unsigned long window = open({"--scale", "1", "--save", saved});
    ASSERT_NE(window, 0u);
    desktop.type(window, "5\n2000\n");  // xdotool sends Linefeed for these, not Return
    ASSERT_TRUE(desktop.wait_for_title(window, "done: a key ends the run", 60)) << desktop.title(window);
    desktop.type(window, "\n");
    EXPECT_EQ(program->wait(5), 0);
    ASSERT_EQ(run_program({"--headless", "--save", headless}, "5\n2000\n").exit_status, 0);
    EXPECT_EQ(read_png_file(saved).pixels, read_png_file(headless).pixels);
}

TEST_F(window_run, a_close_request_at_the_prompt_ends_the_run_with_zero) {
    const unsigned long window = open({"--scale", "1"});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(desktop.request_close(window));
    EXPECT_EQ(program->wait(2), 0);
}

TEST_F(window_run, the_tree_fills_in_live_and_a_close_request_stops_a_long_run) {
    const unsigned long window = open({"--scale", "1"});
    ASSERT_NE(window, 0u);
    answer(window, "10", "-1");  // 4294967295 iterations: seconds of drawing
    const auto lit_now = [&](int shot) {
        const std::string path = folder + "/live" + std::to_string(shot) + ".png";
        if (!desktop.screenshot(window, path)) return -1;
        int lit = 0;
        for (auto pixel : read_png_file_as_rgb(path).pixels) lit += pixel == 0x55FF55;
        return lit;
    };
    int first = 0, shot = 0;
    while (first == 0 && shot < 60) first = lit_now(shot++);
    EXPECT_GT(first, 0);
    EXPECT_TRUE(program->running());  // still drawing: the picture is shown as it grows
    EXPECT_GE(lit_now(shot++), first);
    ASSERT_TRUE(desktop.request_close(window));
    EXPECT_EQ(program->wait(1), 0);
}

TEST_F(window_run, modifiers_and_the_fullscreen_keys_are_not_the_closing_key) {
    const unsigned long window = open({"--scale", "1"});
    ASSERT_NE(window, 0u);
    answer(window, "2", "100");
    for (const char* key : {"shift", "ctrl", "F11", "F11", "alt+Return", "alt+Return"}) desktop.key(window, key);
    EXPECT_EQ(program->wait(1), -1);
    desktop.key(window, "Escape");
    EXPECT_EQ(program->wait(5), 0);
}

TEST(window_without_display, says_why_and_suggests_headless) {
    program_run run;
    run.environment_overrides = {"DISPLAY=:99", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    const auto result = run_program(run);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find("cannot open a window"), std::string::npos) << result.err;
    // Which display was tried, why it failed in plain words, and what to do.
    EXPECT_NE(result.err.find("the X display ':99' (DISPLAY) did not answer"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("not available"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("--headless"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");

    run.environment_overrides = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    const auto unset = run_program(run);
    EXPECT_NE(unset.err.find("neither DISPLAY nor WAYLAND_DISPLAY is set"), std::string::npos) << unset.err;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(window_run, a_killed_connection_ends_the_run_at_once_naming_the_display) {
    const std::string errors = folder + "/errors";
    const unsigned long window = open({"--scale", "1"}, errors);
    ASSERT_NE(window, 0u);
    answer(window, "10", "-1");  // seconds of drawing
    desktop.run("xdotool windowkill " + std::to_string(window));
    EXPECT_EQ(program->wait(1.5), 1);
    EXPECT_NE(file_text(errors).find("lost the display: the connection to X display " + desktop.display()),
              std::string::npos)
        << file_text(errors);
}

TEST_F(window_run, a_window_destroyed_under_the_program_counts_as_closed) {
    for (const bool drawing : {false, true}) {
        SCOPED_TRACE(drawing ? "while drawing" : "at the prompt");
        const unsigned long window = open({"--scale", "1"});
        ASSERT_NE(window, 0u);
        if (drawing) answer(window, "10", "-1");
        desktop.run("xdotool windowclose " + std::to_string(window));
        EXPECT_EQ(program->wait(3), 0);
    }
}

TEST_F(window_run, a_window_destroyed_through_a_window_manager_counts_as_closed_every_time) {
    // Under a window manager the end used to wait for ever in about a third of the tries: SDL
    // hid the window that was gone, and waited for it to be unmapped.
    ASSERT_TRUE(desktop.start_window_manager()) << "openbox did not start";
    for (int attempt = 0; attempt < 4; ++attempt) {
        for (const bool drawn : {false, true}) {
            SCOPED_TRACE(std::string(drawn ? "at the closing key" : "at the prompt") + ", try " +
                         std::to_string(attempt + 1));
            const unsigned long window = open({"--scale", "1"});
            ASSERT_NE(window, 0u);
            if (drawn) {
                answer(window, "10", "1000");
                ASSERT_TRUE(desktop.wait_for_title(window, "done", 10)) << desktop.title(window);
            }
            desktop.run("xdotool windowclose " + std::to_string(window));
            EXPECT_EQ(program->wait(3), 0);
        }
    }
}

TEST_F(window_run, f12_saves_where_the_file_system_has_no_hard_links) {
    // As on FAT or exFAT, every hard link fails (strace makes them); the free number is taken
    // by an exclusive create instead, and a taken one is still never replaced.
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    std::ofstream(folder + "/fractal-tree-001.png") << "kept";
    const std::string errors = folder + "/errors";
    program.reset();
    auto settings = environment();
    settings.push_back("ASAN_OPTIONS=exitcode=86:detect_leaks=0");  // the leak check cannot run under strace
    program.emplace(std::vector<std::string>{"--scale", "1"}, settings, errors, folder,
                    std::vector<std::string>{"strace", "-f", "-o", "/dev/null", "-e", "trace=linkat", "-e",
                                             "inject=linkat:error=EPERM"});
    const unsigned long window = desktop.wait_for_window("fractal-tree", 30);
    ASSERT_NE(window, 0u);
    answer(window, "10", "1000");
    ASSERT_TRUE(desktop.wait_for_title(window, "done", 10)) << desktop.title(window);
    desktop.key(window, "F12");
    ASSERT_TRUE(desktop.wait_for_title(window, "saved " + folder + "/fractal-tree-002.png", 5))
        << desktop.title(window) << file_text(errors);
    EXPECT_EQ(file_text(folder + "/fractal-tree-001.png"), "kept");
    EXPECT_TRUE(read_png_file(folder + "/fractal-tree-002.png").ok);
    desktop.key(window, "x");
    EXPECT_EQ(program->wait(5), 0);
}

TEST_F(window_run, a_video_driver_that_shows_nothing_is_refused) {
    for (const std::string driver : {"dummy", "offscreen"}) {
        const std::string errors = folder + "/errors-" + driver;
        auto settings = environment();
        settings.back() = "SDL_VIDEODRIVER=" + driver;
        background_program refused({"--scale", "1"}, settings, errors);
        EXPECT_EQ(refused.wait(5), 1) << driver;
        EXPECT_NE(file_text(errors).find("'" + driver + "' (SDL_VIDEODRIVER) shows nothing"), std::string::npos)
            << file_text(errors);
    }
}

TEST_F(window_run, closed_at_a_prompt_it_saves_nothing_over_an_existing_picture) {
    const std::string png = folder + "/tree.png", errors = folder + "/errors";
    { std::ofstream(png) << "the old picture"; }
    const unsigned long window = open({"--scale", "1", "--save", png}, errors);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(desktop.request_close(window));
    EXPECT_EQ(program->wait(2), 0);
    EXPECT_EQ(file_text(png), "the old picture");
    EXPECT_NE(file_text(errors).find("nothing saved to '" + png + "'"), std::string::npos) << file_text(errors);
}

TEST_F(window_run, a_scale_larger_than_the_desktop_is_clamped_with_a_note) {
    const std::string errors = folder + "/errors";
    const unsigned long window = open({"--scale", "16"}, errors);  // the desktop is 1600 x 1200
    ASSERT_NE(window, 0u);
    const std::string geometry = desktop.run("xdotool getwindowgeometry " + std::to_string(window));
    EXPECT_NE(geometry.find("1280x960"), std::string::npos) << geometry;
    EXPECT_NE(file_text(errors).find("--scale 16 does not fit the desktop (1600 x 1200): using 2"), std::string::npos)
        << file_text(errors);
    ASSERT_TRUE(desktop.request_close(window));
    EXPECT_EQ(program->wait(10), 0);  // a large window is slow to draw under the thread sanitizer
}

TEST_F(window_run, ctrl_c_ends_the_run_as_in_a_terminal_and_esc_clears_a_reply) {
    for (const bool drawing : {false, true}) {
        SCOPED_TRACE(drawing ? "while drawing" : "at the prompt");
        const std::string png = folder + "/interrupted.png";
        const unsigned long window = open({"--scale", "1", "--save", png});
        ASSERT_NE(window, 0u);
        if (drawing) answer(window, "10", "-1");
        desktop.key(window, "ctrl+c");
        // Under the thread sanitizer, with every core drawing, the key takes a while to arrive.
        EXPECT_EQ(program->wait(5), -1);  // ended by the signal
        EXPECT_FALSE(program->running());
        EXPECT_FALSE(std::ifstream(png).good());  // nothing saved
    }
    {
        // Started with SIGINT ignored, as a shell starts a job in the background: the key is the
        // user's, and ends the run all the same.
        SCOPED_TRACE("started with SIGINT ignored");
        const std::string png = folder + "/interrupted.png";
        const unsigned long window =
            open({"--scale", "1", "--save", png}, "", "", {"/bin/sh", "-c", "trap '' INT; exec \"$0\" \"$@\""});
        ASSERT_NE(window, 0u);
        answer(window, "10", "1000");
        ASSERT_TRUE(desktop.wait_for_title(window, "done", 30)) << desktop.title(window);
        desktop.key(window, "ctrl+c");
        EXPECT_EQ(program->wait(5), -1);  // ended by the signal
        EXPECT_FALSE(program->running());
        EXPECT_FALSE(std::ifstream(png).good());
    }

    const std::string png = folder + "/tree.png";
    const unsigned long window = open({"--scale", "1", "--save", png});
    ASSERT_NE(window, 0u);
    desktop.type(window, "123");
    desktop.key(window, "Escape");  // the colour typed so far is taken back
    answer(window, "5", "1000");
    desktop.key(window, "x");
    ASSERT_EQ(program->wait(5), 0);
    const auto picture = read_png_file(png);
    ASSERT_TRUE(picture.ok);
    int in_magenta = 0;
    for (auto pixel : picture.pixels) in_magenta += pixel == 5;
    EXPECT_GT(in_magenta, 100);
}

TEST_F(window_run, a_window_smaller_than_the_screen_keeps_thin_lines) {
    const unsigned long window = open({"--scale", "1"});
    ASSERT_NE(window, 0u);
    desktop.run("xdotool windowsize " + std::to_string(window) + " 500 700");
    answer(window, "14", "32767");

    const std::string headless = folder + "/headless.png";
    ASSERT_EQ(run_program({"--headless", "--save", headless}, "14\n32767\n").exit_status, 0);
    const decoded_png expected = read_png_file(headless);
    ASSERT_TRUE(expected.ok);
    platform::screen_pixels screen{};
    std::copy(expected.pixels.begin(), expected.pixels.end(), screen.begin());
    // The 4:3 picture (some 500 x 375) centred in the window; every pixel lit where any screen
    // pixel under it is, so the one-pixel trunk is still there. Looked at until the window
    // shows the finished tree at its new size (a slow machine takes a while).
    ASSERT_TRUE(desktop.wait_for_title(window, "done: a key ends the run", 60)) << desktop.title(window);
    int wrong = -1, trunk = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (wrong != 0 && std::chrono::steady_clock::now() < deadline) {
        const rgb_picture shot = screenshot(window);
        if (shot.pixels.empty()) continue;
        const auto place = platform::place_picture(static_cast<int>(shot.width), static_cast<int>(shot.height));
        ASSERT_LT(place.width, 640) << shot.width << " x " << shot.height;
        const auto scaled = platform::scale_keeping_lit(screen, place.width, place.height);
        const auto width = static_cast<std::uint32_t>(place.width), height = static_cast<std::uint32_t>(place.height);
        const auto top = static_cast<std::uint32_t>(place.top), left = static_cast<std::uint32_t>(place.left);
        wrong = trunk = 0;
        for (std::uint32_t row = 0; row < height; ++row)
            for (std::uint32_t column = 0; column < width; ++column) {
                wrong += shot.at(left + column, top + row) != palette[scaled[row * width + column]];
                trunk += column == 319 * width / 640 && shot.at(left + column, top + row) == palette[14];
            }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(trunk, 30);
    desktop.key(window, "space");
    EXPECT_EQ(program->wait(5), 0);
}

TEST_F(window_run, a_paced_drawing_shows_its_share_in_the_title_and_f12_keeps_the_screen_of_that_moment) {
    const std::string shots = folder + "/shots", errors = folder + "/errors";
    ASSERT_EQ(mkdir(shots.c_str(), 0700), 0);
    std::ofstream(shots + "/fractal-tree-001.png") << "kept";
    // 60000 iterations at 20000 a second: three seconds of growth.
    const unsigned long window = open({"--scale", "1", "--rate", "20000"}, errors, shots);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(desktop.title(window), "fractal-tree");
    answer(window, "10", "60000");
    ASSERT_TRUE(desktop.wait_for_title(window, "% drawn", 10)) << desktop.title(window);

    desktop.key(window, "F12");
    // Named in full: a program started from a menu saves wherever it was started.
    ASSERT_TRUE(desktop.wait_for_title(window, "saved " + shots + "/fractal-tree-002.png", 5)) << desktop.title(window);
    EXPECT_TRUE(program->running());  // F12 is not the closing key
    EXPECT_EQ(file_text(shots + "/fractal-tree-001.png"), "kept");
    EXPECT_NE(file_text(errors).find("fractal-tree: saved " + shots + "/fractal-tree-002.png\n"), std::string::npos)
        << file_text(errors);

    ASSERT_TRUE(desktop.wait_for_title(window, "fractal-tree - done: a key ends the run", 10)) << desktop.title(window);
    // The picture of that moment: part of the tree, nothing that the tree does not have.
    // A picture for people: square pixels at 4:3, twice the screen, as viewers show any PNG.
    const decoded_png moment = read_png_file(shots + "/fractal-tree-002.png");
    ASSERT_TRUE(moment.ok);
    ASSERT_EQ(moment.width, 1280u);
    ASSERT_EQ(moment.height, 960u);
    EXPECT_EQ(moment.pixels_per_unit_x, moment.pixels_per_unit_y);
    const auto whole = expected::at_scale(reference::tree_picture(60000, 10), 2);
    int lit_then = 0, lit_at_end = 0, stray = 0;
    for (std::size_t at = 0; at < whole.size(); ++at) {
        lit_then += moment.pixels[at] != 0;
        lit_at_end += whole[at] != 0;
        stray += moment.pixels[at] != 0 && moment.pixels[at] != whole[at];
    }
    EXPECT_GT(lit_then, 0);
    EXPECT_LT(lit_then, lit_at_end);
    EXPECT_EQ(stray, 0);

    // Where the current folder cannot take a picture, it goes to the pictures folder.
    std::system(("rm -rf '" + shots + "'").c_str());
    ASSERT_EQ(mkdir((folder + "/home").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder + "/home/Pictures").c_str(), 0700), 0);
    desktop.key(window, "F12");
    ASSERT_TRUE(desktop.wait_for_title(window, "saved " + folder + "/home/Pictures/fractal-tree-001.png", 5))
        << desktop.title(window);
    EXPECT_EQ(read_png_file(folder + "/home/Pictures/fractal-tree-001.png").width, 1280u);

    // A picture that cannot be written anywhere is said, and the run goes on.
    std::system(("rm -rf '" + folder + "/home'").c_str());
    desktop.key(window, "F12");
    ASSERT_TRUE(desktop.wait_for_title(window, "cannot save a picture", 5)) << desktop.title(window);
    EXPECT_NE(file_text(errors).find("fractal-tree: cannot save a picture in the current folder:"), std::string::npos);
    EXPECT_TRUE(program->running());
    desktop.key(window, "space");
    EXPECT_EQ(program->wait(5), 0);
}

TEST_F(window_run, a_recording_closed_early_keeps_what_was_drawn_and_the_save_waits_for_a_whole_picture) {
    const std::string gif = folder + "/early.gif", png = folder + "/tree.png", errors = folder + "/errors";
    const unsigned long window = open({"--scale", "1", "--rate", "20000", "--record", gif, "--save", png}, errors);
    ASSERT_NE(window, 0u);
    answer(window, "10", "1000000");  // fifty seconds at this pace
    // Two shares drawn: the recording has frames of the growth, the drawing is far from done.
    for (int waits = 0; waits < 1200 && drawn_share(desktop.title(window)) < 2; ++waits)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_GE(drawn_share(desktop.title(window)), 2) << desktop.title(window);
    ASSERT_TRUE(desktop.request_close(window));
    EXPECT_EQ(program->wait(5), 0);
    const decoded_gif recorded = read_gif_file(gif);
    ASSERT_TRUE(recorded.ok) << file_text(errors);
    ASSERT_GE(recorded.shown.size(), 2u);
    // It ends on the screen as it was when the window closed: part of the tree, nothing else.
    const auto whole = expected::at_scale(reference::tree_picture(1000000, 10), 1);
    const auto& last = recorded.shown.back();
    ASSERT_EQ(last.size(), whole.size());
    int lit_then = 0, lit_whole = 0, stray = 0;
    for (std::size_t at = 0; at < whole.size(); ++at) {
        lit_then += last[at] != 0;
        lit_whole += whole[at] != 0;
        stray += last[at] != 0 && last[at] != whole[at];
    }
    EXPECT_GT(lit_then, 0);
    EXPECT_LT(lit_then, lit_whole);
    EXPECT_EQ(stray, 0);
    EXPECT_FALSE(std::ifstream(png).good());  // a picture is saved only whole
    EXPECT_NE(file_text(errors).find("'" + gif + "' holds the drawing as far as it went"), std::string::npos)
        << file_text(errors);
    EXPECT_NE(file_text(errors).find("nothing saved to '" + png + "'"), std::string::npos) << file_text(errors);
}

TEST_F(window_run, keys_typed_after_the_closing_key_go_to_the_next_reply) {
    // As a keyboard buffer gives them, and as the terminal and the page do: "xyz" typed while
    // the first picture is drawn is its closing key, then the start of the next colour reply,
    // not the closing keys of the next pictures.
    const unsigned long window = open({"--scale", "1", "--again", "--rate", "2000"});
    ASSERT_NE(window, 0u);
    answer(window, "9", "6000");  // three seconds
    ASSERT_TRUE(desktop.wait_for_title(window, "% drawn", 10)) << desktop.title(window);
    desktop.type(window, "xyz");
    ASSERT_TRUE(desktop.wait_for_title_to_be(window, "fractal-tree", 10))
        << desktop.title(window);   // the next dialogue
    desktop.key(window, "Return");  // "yz" is no number: colour 15
    desktop.type(window, "1000");
    desktop.key(window, "Return");
    ASSERT_TRUE(desktop.wait_for_title(window, "done: a key starts the next one", 10)) << desktop.title(window);
    const auto white_in = [](const rgb_picture& shot) {
        int white = 0;
        for (auto pixel : shot.pixels) white += pixel == 0xFFFFFF;
        return white;
    };
    const rgb_picture second =
        screenshot_showing(window, [&](const rgb_picture& shot) { return white_in(shot) > 100; });
    EXPECT_GT(white_in(second), 100);  // the second tree, in the colour "yz" gave
    // No key was left over to start a third picture.
    EXPECT_TRUE(desktop.title(window).find("done: a key starts the next one") != std::string::npos)
        << desktop.title(window);
    EXPECT_TRUE(program->running());
}

TEST_F(window_run, again_asks_again_after_the_key_and_a_close_ends_a_paced_run_at_once) {
    const unsigned long window = open({"--scale", "1", "--again", "--rate", "1000"});
    ASSERT_NE(window, 0u);
    answer(window, "2", "500");
    ASSERT_TRUE(desktop.wait_for_title(window, "done: a key starts the next one", 10)) << desktop.title(window);
    desktop.key(window, "space");
    ASSERT_TRUE(desktop.wait_for_title_to_be(window, "fractal-tree", 5)) << desktop.title(window);  // the dialogue's
    // The prompt again, on a cleared screen.
    const rgb_picture asked = screenshot_showing(window, [](const rgb_picture& shot) {
        return std::count(shot.pixels.begin(), shot.pixels.end(), 0xAAAAAAu) > 100 &&
               std::count(shot.pixels.begin(), shot.pixels.end(), 0x00AA00u) == 0;
    });
    ASSERT_EQ(asked.width, 640u);
    int grey = 0, green = 0;
    for (auto pixel : asked.pixels) grey += pixel == 0xAAAAAA, green += pixel == 0x00AA00;
    EXPECT_GT(grey, 100);
    EXPECT_EQ(green, 0);
    EXPECT_TRUE(program->running());

    answer(window, "3", "100000000");  // a day at this pace
    ASSERT_TRUE(desktop.wait_for_title(window, "% drawn", 10)) << desktop.title(window);
    ASSERT_TRUE(desktop.request_close(window));
    EXPECT_EQ(program->wait(1), 0);
}

// The view the title gives ("--view R --size WxH"), as the arguments that save it; empty if none.
// Whether the window shows exactly the view that headless saves with those options: each
// pixel yellow where the saved view is lit, black elsewhere.
void expect_view_in_window(const rgb_picture& shot, const std::vector<std::string>& view_options,
                           const std::string& folder) {
    std::vector<std::string> arguments{"--headless", "--save", folder + "/view.png"};
    arguments.insert(arguments.end(), view_options.begin(), view_options.end());
    ASSERT_EQ(run_program(arguments, "14\n300000\n").exit_status, 0);
    const decoded_png saved = read_png_file(folder + "/view.png");
    ASSERT_TRUE(saved.ok);
    ASSERT_EQ(shot.width, saved.width);
    ASSERT_EQ(shot.height, saved.height);
    int wrong = 0, lit = 0;
    for (std::size_t n = 0; n < saved.pixels.size(); ++n) {
        lit += saved.pixels[n] != 0;
        wrong += shot.pixels[n] != (saved.pixels[n] ? palette[14] : 0u);
    }
    EXPECT_GT(lit, 1000);
    EXPECT_EQ(wrong, 0);
}

TEST_F(window_run, the_wheel_a_drag_a_double_click_and_the_right_button_look_closer_at_the_runs_own_points) {
    const unsigned long window = open({"--scale", "1"}, "", folder);
    ASSERT_NE(window, 0u);
    answer(window, "14", "300000");
    ASSERT_TRUE(desktop.wait_for_title(window, "done", 30)) << desktop.title(window);
    const std::string id = std::to_string(window);

    // Two notches of the wheel at a branch: 1.25 times closer each, about the pointer, at the
    // window's own pixels.
    desktop.run("xdotool mousemove --window " + id + " 400 200 click 4 click 4");
    ASSERT_TRUE(desktop.wait_for_title(window, "1.6x: printf ", 10)) << desktop.title(window);
    const auto [zoomed_shot, zoomed] = complete_view(window);
    ASSERT_EQ(zoomed.size(), 4u) << desktop.title(window);
    EXPECT_EQ(zoomed[3], "640x480");
    expect_view_in_window(zoomed_shot, zoomed, folder);

    // A drag moves it; F12 saves what is shown, the view itself.
    desktop.run("xdotool mousemove --window " + id + " 300 240 mousedown 1 mousemove_relative 40 30 mouseup 1");
    ASSERT_TRUE(desktop.wait_for_title(window, "--view ", 10));
    for (int waits = 0; waits < 600 && view_options_in(desktop.title(window)) == zoomed; ++waits)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto [moved_shot, moved] = complete_view(window);
    ASSERT_NE(moved, zoomed);
    expect_view_in_window(moved_shot, moved, folder);
    desktop.key(window, "F12");
    ASSERT_TRUE(desktop.wait_for_title(window, "saved ", 10)) << desktop.title(window);
    EXPECT_EQ(read_png_file(folder + "/fractal-tree-001.png").pixels, read_png_file(folder + "/view.png").pixels);

    // A double click gives the screen back; so does the right button, as it was; a key still
    // ends the run.
    desktop.run("xdotool mousemove --window " + id + " 300 240 click --repeat 2 --delay 80 1");
    EXPECT_TRUE(view_gone(window)) << desktop.title(window);
    desktop.run("xdotool mousemove --window " + id + " 300 240 click 4");
    ASSERT_TRUE(desktop.wait_for_title(window, "--view ", 10));
    desktop.run("xdotool mousemove --window " + id + " 300 240 click 3");
    EXPECT_TRUE(view_gone(window)) << desktop.title(window);
    const std::string headless = folder + "/screen.png";
    ASSERT_EQ(run_program({"--headless", "--save", headless}, "14\n300000\n").exit_status, 0);
    expect_screen_in_window(screenshot(window), read_png_file(headless));
    EXPECT_TRUE(program->running());
    desktop.key(window, "space");
    EXPECT_EQ(program->wait(5), 0);
}

// The resident memory of the process that shows `window`, in kB (0 where it cannot be read).
long resident_kb(const virtual_desktop& desktop, unsigned long window) {
    const std::string pid = desktop.run("xdotool getwindowpid " + std::to_string(window));
    std::ifstream status("/proc/" + std::to_string(std::atoi(pid.c_str())) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

TEST_F(window_run, a_storm_of_gestures_while_drawing_is_one_view_and_the_drawing_keeps_its_pace) {
    // A paced drawing of ten seconds; 500 notches of the wheel in about a second at its start,
    // then drags: the view is the last gesture's, the drawing goes on at its pace throughout,
    // the memory stays as it was, and a close is honoured at once, the monitor's look by OpenGL
    // finished before its context goes.
    std::vector<std::string> run_under;
#if defined(__SANITIZE_ADDRESS__)
    // The OpenGL driver's leaks are not checked, as in the look's own test below.
    run_under = {"env", "ASAN_OPTIONS=exitcode=86:detect_leaks=0:abort_on_error=0"};
#endif
    const unsigned long window = open({"--scale", "1", "--rate", "5000000", "--look", "crt"}, "", "", run_under);
    ASSERT_NE(window, 0u);
    answer(window, "14", "50000000");
    ASSERT_TRUE(desktop.wait_for_title(window, "% drawn", 10)) << desktop.title(window);
    const std::string id = std::to_string(window);
    desktop.run("xdotool mousemove --window " + id + " 330 200 click 4");
    ASSERT_TRUE(desktop.wait_for_title(window, "--view ", 10)) << desktop.title(window);
    [[maybe_unused]] const long memory_before = resident_kb(desktop, window);
    const int share_before = drawn_share(desktop.title(window));
    const auto rect_in_title = [&] {
        std::array<double, 4> rect{};
        const std::vector<std::string> shown = view_options_in(desktop.title(window));
        if (shown.size() != 4 ||
            std::sscanf(shown[1].c_str(), "%lf,%lf,%lf,%lf", &rect[0], &rect[1], &rect[2], &rect[3]) != 4)
            return rect;
        return rect;
    };
    const std::array<double, 4> first = rect_in_title();
    const double across = first[2] - first[0], down = first[3] - first[1];
    ASSERT_GT(across, 0) << desktop.title(window);
    // A notch in and a notch out, 250 times each: the view of the first notch again.
    std::string notches = "xdotool mousemove --window " + id + " 330 200";
    for (int notch = 0; notch < 250; ++notch) notches += " click --delay 2 4 click --delay 2 5";
    desktop.run(notches);
    // Then a drag of a hundred moves of a pixel each way: none lost, the view moved by 100 pixels.
    std::string drag = "xdotool mousemove --window " + id + " 300 240 mousedown 1";
    // Each move to a place, not by a distance, which the server's pointer acceleration would change.
    for (int move = 1; move <= 100; ++move)
        drag += " mousemove --window " + id + " " + std::to_string(300 + move) + " " + std::to_string(240 + move) +
                " sleep 0.002";
    desktop.run(drag + " mouseup 1");
    const std::array<double, 4> moved_by_the_drag{first[0] - across * 100 / 640, first[1] + down * 100 / 480,
                                                  first[2] - across * 100 / 640, first[3] + down * 100 / 480};
    const auto at_the_end = [&] {
        const std::array<double, 4> now = rect_in_title();
        for (int n = 0; n < 4; ++n)
            if (std::abs(now[n] - moved_by_the_drag[n]) > across / 640) return false;  // within a pixel
        return true;
    };
    for (int waits = 0; waits < 600 && !at_the_end(); ++waits)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(at_the_end()) << desktop.title(window) << "\nexpected x0 " << moved_by_the_drag[0] << " y1 "
                              << moved_by_the_drag[3] << ", from x0 " << first[0] << " y1 " << first[3];
    // Drawn on meanwhile: the storm held nothing up for good (its speed is the benchmarks').
    for (int waits = 0; waits < 1200 && drawn_share(desktop.title(window)) < share_before + 5; ++waits)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(drawn_share(desktop.title(window)), share_before + 5) << desktop.title(window);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // a sanitizer's own memory would be counted
    EXPECT_LT(resident_kb(desktop, window) - memory_before, 16 * 1024);
#endif
    ASSERT_TRUE(desktop.request_close(window));
    EXPECT_EQ(program->wait(2), 0);
}

TEST_F(window_run, on_one_core_a_view_being_drawn_keeps_the_window_answering) {
    // A view of a billion points takes seconds on one core; the window is closed just after the
    // notch that asks for it, and the run ends at once, without waiting for the view.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const std::string count = "100000000";
#else
    const std::string count = "1000000000";
#endif
    const unsigned long window = open({"--scale", "1"}, "", "", {"taskset", "-c", "0"});
    ASSERT_NE(window, 0u);
    answer(window, "14", count);
    ASSERT_TRUE(desktop.wait_for_title(window, "done", 120)) << desktop.title(window);
    desktop.run("xdotool mousemove --window " + std::to_string(window) + " 320 240 click 4");
    ASSERT_TRUE(desktop.wait_for_title(window, "--view ", 10)) << desktop.title(window);  // the view under way
    ASSERT_TRUE(desktop.request_close(window));
    EXPECT_EQ(program->wait(2), 0);  // the view alone takes longer than this on one core
}

TEST_F(window_run, zooming_out_stops_at_the_widest_view_and_the_window_still_answers) {
    const unsigned long window = open({"--scale", "1"});
    ASSERT_NE(window, 0u);
    answer(window, "14", "300000");
    ASSERT_TRUE(desktop.wait_for_title(window, "done", 30)) << desktop.title(window);
    // From the whole screen (0.85 across) to the widest (1000) is 32 notches; a hundred more go
    // no farther.
    desktop.run("xdotool mousemove --window " + std::to_string(window) + " 320 240 click --repeat 130 --delay 5 5");
    // Once the widest view is complete: the notches that could widen it are all taken (the
    // ones after it change nothing).
    for (int waits = 0; waits < 600 && view_across(desktop.title(window)) <= 1000 / 1.25; ++waits)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(desktop.wait_for_title(window, " - view complete - ", 30)) << desktop.title(window);
    const std::string title = desktop.title(window);
    const std::vector<std::string> shown = view_options_in(title);
    ASSERT_EQ(shown.size(), 4u) << title;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(shown[1].c_str(), "%lf,%lf,%lf,%lf", &x0, &y0, &x1, &y1), 4) << title;
    EXPECT_LE(x1 - x0, 1000) << title;         // no wider than the widest
    EXPECT_GT(x1 - x0, 1000 / 1.25) << title;  // and as wide as a notch less allows
    // What the title says is a view the options take, and draw.
    EXPECT_EQ(run_program({"--headless", "--view", shown[1], "--size", shown[3], "--save", folder + "/wide.png"},
                          "14\n1000\n")
                  .exit_status,
              0);
    // A key in a view does nothing: Esc is the screen again, where one ends the run.
    desktop.key(window, "Escape");
    EXPECT_TRUE(view_gone(window)) << desktop.title(window);
    desktop.key(window, "space");
    EXPECT_EQ(program->wait(5), 0);
}

int lit_pixels(const rgb_picture& shot) {
    int lit = 0;
    for (const auto pixel : shot.pixels) lit += pixel != 0;
    return lit;
}

TEST_F(window_run, a_view_fills_a_wide_window_and_a_drag_never_shows_a_blank_frame) {
    // A billion points: each view takes a while to draw, so that the frames of a drag show the
    // picture before, moved, while the new one fills in. A sanitizer's build is slow enough with
    // a hundredth of them (with a tenth, among the other tests under ThreadSanitizer, its last
    // view still took longer than the wait below).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const std::string count = "10000000";
#else
    const std::string count = "1000000000";
#endif
    const unsigned long window = open({"--scale", "1"});
    ASSERT_NE(window, 0u);
    const std::string id = std::to_string(window);
    desktop.run("xdotool windowsize " + id + " 1000 480");
    answer(window, "14", count);
    ASSERT_TRUE(desktop.wait_for_title(window, "done", 120)) << desktop.title(window);
    desktop.run("xdotool mousemove --window " + id + " 500 240 click 4");
    ASSERT_TRUE(desktop.wait_for_title(window, "--view ", 10)) << desktop.title(window);
    desktop.run("xdotool mousedown 1");
    int blank = 0;
    for (int move = 1; move <= 12; ++move) {
        desktop.run("xdotool mousemove --window " + id + " " + std::to_string(500 + 15 * move) + " " +
                    std::to_string(240 + 5 * move));
        const std::string path = folder + "/drag" + std::to_string(move) + ".png";
        ASSERT_TRUE(desktop.screenshot(window, path));
        blank += lit_pixels(read_png_file_as_rgb(path)) < 1000;
    }
    desktop.run("xdotool mouseup 1");
    EXPECT_EQ(blank, 0);
    // The view takes the whole window, at its own size.
    for (int waits = 0; waits < 200 && desktop.title(window).find("--size 1000x480") == std::string::npos; ++waits)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Once the view is drawn whole (a slow build takes a while): the native view's pixels, of
    // the view the title gives. Under load the drag's last moves may still be on their way when
    // the title is first read: a view the title gives later is saved and compared again.
    int wrong = -1;
    std::vector<std::string> compared;
    decoded_png saved;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (wrong != 0 && std::chrono::steady_clock::now() < deadline) {
        const auto [settled, shown] = complete_view(window, 120);
        ASSERT_EQ(shown.size(), 4u) << desktop.title(window);
        EXPECT_EQ(shown[3], "1000x480");
        if (shown != compared) {
            std::vector<std::string> arguments{"--headless", "--save", folder + "/view.png"};
            arguments.insert(arguments.end(), shown.begin(), shown.end());
            ASSERT_EQ(run_program(arguments, "14\n" + count + "\n").exit_status, 0);
            saved = read_png_file(folder + "/view.png");
            ASSERT_EQ(saved.width, 1000u);
            compared = shown;
        }
        ASSERT_EQ(settled.width, 1000u);
        wrong = 0;
        for (std::size_t n = 0; n < saved.pixels.size(); ++n)
            wrong += settled.pixels[n] != (saved.pixels[n] ? palette[14] : 0u);
    }
    EXPECT_EQ(wrong, 0);
    // A key in a view does nothing: Esc is the screen again, where one ends the run.
    desktop.key(window, "Escape");
    EXPECT_TRUE(view_gone(window)) << desktop.title(window);
    desktop.key(window, "q");
    EXPECT_EQ(program->wait(10), 0);
}

TEST_F(window_run, eighty_quick_notches_all_count) {
    // While the views of a billion points are drawn, one after another.
    const unsigned long window = open({"--scale", "1"});
    ASSERT_NE(window, 0u);
    answer(window, "14", "1000000000");
    ASSERT_TRUE(desktop.wait_for_title(window, "done", 120)) << desktop.title(window);
    // 200 a second, at the trunk's foot.
    desktop.run("xdotool mousemove --window " + std::to_string(window) + " 320 400 click --repeat 80 --delay 5 4");
    // The whole screen is the plotting window's 640 logical units across, at 750 a unit of the plane.
    const double asked = 640.0 / 750 / std::pow(1.25, 80);
    for (int waits = 0; waits < 200 && std::abs(view_across(desktop.title(window)) / asked - 1) > 1e-6; ++waits)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NEAR(view_across(desktop.title(window)) / asked, 1, 1e-6) << desktop.title(window);
    // A key in a view does nothing: Esc is the screen again, where one ends the run.
    desktop.key(window, "Escape");
    EXPECT_TRUE(view_gone(window)) << desktop.title(window);
    desktop.key(window, "q");
    EXPECT_EQ(program->wait(10), 0);
}

TEST_F(window_run, in_a_view_keys_look_and_the_mouse_buttons_walk_its_history) {
    const unsigned long window = open({"--scale", "1"});
    ASSERT_NE(window, 0u);
    const std::string id = std::to_string(window);
    answer(window, "14", "300000");
    ASSERT_TRUE(desktop.wait_for_title(window, "done", 30)) << desktop.title(window);
    const auto title_settles_on = [&](const std::string& part) {
        const bool came = desktop.wait_for_title(window, part, 10);
        // The history's own rule: a view on show for half a second is a step of it. That time
        // is counted from before the title named the view, so this wait outlasts it on any
        // machine, however loaded; nothing on show says that a step was made.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        return came;
    };
    desktop.run("xdotool mousemove --window " + id + " 320 240 click 4");
    ASSERT_TRUE(title_settles_on("1.2x: printf ")) << desktop.title(window);
    const std::string first = desktop.title(window);
    // + is closer about the centre, an arrow looks aside; neither ends the run.
    desktop.key(window, "plus");
    ASSERT_TRUE(title_settles_on("1.6x: printf ")) << desktop.title(window);
    const std::string second = desktop.title(window);
    desktop.key(window, "Right");
    for (int waits = 0; waits < 600 && desktop.title(window) == second; ++waits)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<std::string> before = view_options_in(second), after = view_options_in(desktop.title(window));
    ASSERT_EQ(after.size(), 4u) << desktop.title(window);
    const auto before_rect = platform::read_rect(before[1]), after_rect = platform::read_rect(after[1]);
    EXPECT_NEAR(after_rect->x0 - before_rect->x0, (before_rect->x1 - before_rect->x0) / 10, 1e-12);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // a step of the history, as above
    // The mouse's back button, twice: the view before the arrow, and the first; forward again.
    desktop.run("xdotool click 8");
    ASSERT_TRUE(desktop.wait_for_title_to_be(window, second, 10)) << desktop.title(window);
    desktop.run("xdotool click 8");
    ASSERT_TRUE(desktop.wait_for_title_to_be(window, first, 10)) << desktop.title(window);
    desktop.run("xdotool click 9");
    ASSERT_TRUE(desktop.wait_for_title_to_be(window, second, 10)) << desktop.title(window);
    // Backspace goes back too; Esc gives the screen back.
    desktop.key(window, "BackSpace");
    ASSERT_TRUE(desktop.wait_for_title_to_be(window, first, 10)) << desktop.title(window);
    desktop.key(window, "Escape");
    EXPECT_TRUE(view_gone(window)) << desktop.title(window);
    // On the screen, + is a key as any other: it ends the run.
    desktop.key(window, "plus");
    EXPECT_EQ(program->wait(10), 0);
}

// How many pixels of the shot are the help's frame (the palette's light grey, which a view of
// lit and unlit points never has).
int help_frame_pixels(const rgb_picture& shot) {
    return static_cast<int>(std::count(shot.pixels.begin(), shot.pixels.end(), palette[7]));
}

TEST_F(window_run, in_a_view_f1_shows_the_help_other_keys_do_nothing_and_esc_then_a_key_ends) {
    const unsigned long window = open({"--scale", "1"});
    ASSERT_NE(window, 0u);
    answer(window, "14", "300000");
    ASSERT_TRUE(desktop.wait_for_title(window, "done", 30)) << desktop.title(window);
    desktop.run("xdotool mousemove --window " + std::to_string(window) + " 320 240 click 4");
    const auto [before, shown] = complete_view(window);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(help_frame_pixels(before), 0);
    // A key that does not look does nothing in a view (the run would end, and its window go);
    // F1 shows the help over the view.
    desktop.key(window, "h");
    desktop.key(window, "F1");
    const auto shows_help = [](const rgb_picture& now) { return help_frame_pixels(now) > 1000; };
    EXPECT_TRUE(shows_help(screenshot_showing(window, shows_help, 10)));
    // The next key takes it away, and does what it does: here, nothing.
    desktop.key(window, "h");
    const auto no_help = [](const rgb_picture& now) { return help_frame_pixels(now) == 0; };
    EXPECT_TRUE(no_help(screenshot_showing(window, no_help, 10)));
    EXPECT_TRUE(program->running());
    EXPECT_NE(desktop.title(window).find("--view "), std::string::npos) << desktop.title(window);
    // Esc is the screen again, where a key ends the run.
    desktop.key(window, "Escape");
    EXPECT_TRUE(view_gone(window)) << desktop.title(window);
    desktop.key(window, "h");
    EXPECT_EQ(program->wait(10), 0);
}

TEST_F(window_run, v_makes_a_numbered_video_of_the_flight_into_the_view_and_is_no_closing_key) {
    const unsigned long window = open({"--scale", "1"}, "", folder);
    ASSERT_NE(window, 0u);
    answer(window, "14", "300000");
    ASSERT_TRUE(desktop.wait_for_title(window, "done", 30)) << desktop.title(window);
    desktop.run("xdotool mousemove --window " + std::to_string(window) + " 400 200 click 4");
    ASSERT_EQ(complete_view(window).second.size(), 4u);
    desktop.key(window, "v");
#if FRACTAL_TREE_HAS_VIDEO
    const std::string video = folder + "/fractal-tree-001.mp4";
    ASSERT_TRUE(desktop.wait_for_title(window, "saved " + video, 60)) << desktop.title(window);
    const decoded_video read = read_video_file(video);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.width, 640);
    EXPECT_EQ(read.height, 480);
    EXPECT_EQ(read.frames.size(), 90u);  // one step: three seconds at 30 frames a second
#else
    ASSERT_TRUE(desktop.wait_for_title(window, "cannot make a video", 10)) << desktop.title(window);
#endif
    EXPECT_TRUE(program->running());
    desktop.key(window, "Escape");
    EXPECT_TRUE(view_gone(window)) << desktop.title(window);
    desktop.key(window, "space");
    EXPECT_EQ(program->wait(10), 0);
}

// The X clipboard's text, asked for as a program pasting it asks (UTF8_STRING); empty where no
// one owns it or it does not come in time.
std::string clipboard_text(const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display) return {};
    const Window asking = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False), utf8 = XInternAtom(display, "UTF8_STRING", False),
               into = XInternAtom(display, "FRACTAL_TREE_TEST", False);
    XConvertSelection(display, clipboard, utf8, into, asking, CurrentTime);
    XFlush(display);
    std::string text;
    for (int waits = 0; waits < 200; ++waits) {
        XEvent event;
        if (!XCheckTypedWindowEvent(display, asking, SelectionNotify, &event)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            continue;
        }
        if (event.xselection.property == None) break;
        Atom type;
        int format;
        unsigned long items, left;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, asking, into, 0, 1 << 20, False, AnyPropertyType, &type, &format, &items, &left,
                               &data) == Success &&
            data) {
            text.assign(reinterpret_cast<const char*>(data), items);
            XFree(data);
        }
        break;
    }
    XDestroyWindow(display, asking);
    XCloseDisplay(display);
    return text;
}

TEST_F(window_run, a_in_a_view_shows_the_tree_itself_and_f12_keeps_it_as_attractor) {
    const unsigned long window = open({"--scale", "1"}, "", folder);
    ASSERT_NE(window, 0u);
    answer(window, "14", "300000");
    ASSERT_TRUE(desktop.wait_for_title(window, "done", 30)) << desktop.title(window);
    desktop.run("xdotool mousemove --window " + std::to_string(window) + " 320 240 click 4");
    ASSERT_TRUE(desktop.wait_for_title(window, "1.2x: printf ", 10)) << desktop.title(window);
    desktop.key(window, "a");
    ASSERT_TRUE(desktop.wait_for_title(window, "the tree itself, 1.2x: printf ", 10)) << desktop.title(window);
    EXPECT_NE(desktop.title(window).find(" --attractor"), std::string::npos) << desktop.title(window);
    desktop.key(window, "F12");
    ASSERT_TRUE(desktop.wait_for_title(window, "saved ", 10)) << desktop.title(window);
    const decoded_png kept = read_png_file(folder + "/fractal-tree-001.png");
    ASSERT_TRUE(kept.ok);
    EXPECT_NE(kept.texts.at("Command").find(" --attractor"), std::string::npos) << kept.texts.at("Command");
    // A is the view's: the run goes on to its key.
    EXPECT_TRUE(program->running());
    desktop.key(window, "Escape");
    EXPECT_TRUE(view_gone(window)) << desktop.title(window);
    desktop.key(window, "q");
    EXPECT_EQ(program->wait(10), 0);
}

TEST_F(window_run, ctrl_shift_c_copies_the_command_of_the_view_replies_and_all_as_f12_keeps_it) {
    const unsigned long window = open({"--scale", "1"}, "", folder);
    ASSERT_NE(window, 0u);
    answer(window, "14", "300000");
    ASSERT_TRUE(desktop.wait_for_title(window, "done", 30)) << desktop.title(window);
    desktop.run("xdotool mousemove --window " + std::to_string(window) + " 320 240 click 4");
    // The title gives the view as the command that draws it, its replies first.
    ASSERT_TRUE(desktop.wait_for_title(window, "1.2x: printf '%s\\n' 14 300000 | fractal-tree --headless --view ", 10))
        << desktop.title(window);
    const std::vector<std::string> shown = view_options_in(desktop.title(window));
    ASSERT_EQ(shown.size(), 4u) << desktop.title(window);
    const std::string command = "printf '%s\\n' 14 300000 | fractal-tree --headless --view " + shown[1] + " --size " +
                                shown[3] + " --save fractal-tree.png";
    desktop.key(window, "ctrl+shift+c");
    ASSERT_TRUE(desktop.wait_for_title(window, "command copied", 10)) << desktop.title(window);
    EXPECT_EQ(clipboard_text(desktop.display()), command);
    // F12's picture says the same command of itself, saving to its own name.
    desktop.key(window, "F12");
    ASSERT_TRUE(desktop.wait_for_title(window, "saved ", 10)) << desktop.title(window);
    const decoded_png kept = read_png_file(folder + "/fractal-tree-001.png");
    ASSERT_TRUE(kept.ok);
    EXPECT_EQ(kept.texts.at("Command"), command.substr(0, command.rfind(" --save ")) + " --save fractal-tree-001.png");
    // Ctrl+Shift+C is no key for the run, nor Ctrl+C's end: the run goes on to its key.
    EXPECT_TRUE(program->running());
    desktop.key(window, "Escape");
    EXPECT_TRUE(view_gone(window)) << desktop.title(window);
    desktop.key(window, "q");
    EXPECT_EQ(program->wait(10), 0);
}

TEST_F(window_run, a_view_asked_for_at_the_start_is_shown_once_the_drawing_has_begun) {
    // Widened to the window's shape about its centre, as --save widens it to --size's.
    const unsigned long window = open({"--scale", "1", "--view", "-0.15,0.05,0.15,0.25"});
    ASSERT_NE(window, 0u);
    answer(window, "14", "300000");
    ASSERT_TRUE(desktop.wait_for_title(window, "done", 30)) << desktop.title(window);
    const auto [shot, shown] = complete_view(window);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[1], platform::rect_text(platform::fitted_to({-0.15, 0.05, 0.15, 0.25}, 640, 480)));
    EXPECT_EQ(shown[3], "640x480");
    expect_view_in_window(shot, shown, folder);
    // Whole tree, as after any view: the screen, and then a key ends the run.
    desktop.key(window, "Escape");
    EXPECT_TRUE(view_gone(window)) << desktop.title(window);
    desktop.key(window, "q");
    EXPECT_EQ(program->wait(10), 0);
}

TEST_F(window_run, a_shaded_view_is_shaded_in_the_window_as_a_saved_one_and_its_title_says_how) {
    const unsigned long window = open({"--scale", "1", "--view", "-0.15,0.05,0.15,0.25", "--shade", "--gamma", "3"});
    ASSERT_NE(window, 0u);
    answer(window, "14", "300000");
    ASSERT_TRUE(desktop.wait_for_title(window, "done", 30)) << desktop.title(window);
    ASSERT_TRUE(desktop.wait_for_title(window, "--shade --gamma 3", 10)) << desktop.title(window);
    auto [shot, shown] = complete_view(window);
    // The picture a save with the title's options makes: the window's one sample a pixel.
    ASSERT_EQ(shown.size(), 9u) << desktop.title(window);
    EXPECT_EQ(shown[7] + " " + shown[8], "--oversample 1");
    std::vector<std::string> arguments{"--headless", "--save", folder + "/shaded.png"};
    arguments.insert(arguments.end(), shown.begin(), shown.end());
    ASSERT_EQ(run_program(arguments, "14\n300000\n").exit_status, 0);
    const rgb_picture saved = read_png_file_as_rgb(folder + "/shaded.png");
    ASSERT_EQ(shot.width, saved.width);
    EXPECT_TRUE(shot.pixels == saved.pixels);
    std::set<std::uint32_t> shades(shot.pixels.begin(), shot.pixels.end());
    EXPECT_GT(shades.size(), 50u);  // shaded, not lit and unlit
    desktop.key(window, "Escape");
    EXPECT_TRUE(view_gone(window)) << desktop.title(window);
    desktop.key(window, "q");
    EXPECT_EQ(program->wait(10), 0);
}

TEST_F(window_run, a_zoom_while_drawing_shows_the_points_so_far_and_then_all_of_them) {
    // A paced drawing of 300000 points takes three seconds.
    const unsigned long window = open({"--scale", "1", "--rate", "100000"});
    ASSERT_NE(window, 0u);
    answer(window, "14", "300000");
    ASSERT_TRUE(desktop.wait_for_title(window, "% drawn", 10)) << desktop.title(window);
    desktop.run("xdotool mousemove --window " + std::to_string(window) + " 320 240 click 4");
    ASSERT_TRUE(desktop.wait_for_title(window, "--view ", 10)) << desktop.title(window);
    EXPECT_NE(desktop.title(window).find("% drawn"), std::string::npos)
        << "zoomed while drawing: " << desktop.title(window);
    ASSERT_TRUE(desktop.wait_for_title(window, "done", 30)) << desktop.title(window);
    // All of its points once the drawing is done.
    const auto [shot, shown] = complete_view(window);
    ASSERT_EQ(shown.size(), 4u);
    expect_view_in_window(shot, shown, folder);
    // A key in a view does nothing: Esc is the screen again, where one ends the run.
    desktop.key(window, "Escape");
    EXPECT_TRUE(view_gone(window)) << desktop.title(window);
    desktop.key(window, "q");
    EXPECT_EQ(program->wait(5), 0);
}

TEST_F(window_run, the_monitors_look_is_drawn_by_opengl_as_by_the_processor_and_f9_switches_it) {
    // The screen of the same replies, sharp, for the trunk and for the look the processor makes.
    const std::string sharp = folder + "/sharp.png";
    ASSERT_EQ(run_program({"--headless", "--save", sharp}, "10\n1000000\n").exit_status, 0);
    const decoded_png screen = read_png_file(sharp);
    platform::screen_pixels pixels{};
    std::copy(screen.pixels.begin(), screen.pixels.end(), pixels.begin());
    const screen_trunk trunk = trunk_of(screen);
    // A window as large as the 1600 x 1200 desktop: 3.4 pixels a scanline.
    const auto look_in = [&](const rgb_picture& shot) { return gaps_down_the_trunk(shot, trunk, 0, 0, 1600, 1200); };
    const std::vector<std::uint8_t> computed = platform::crt_picture(pixels, 1600, 1200);
    const auto differing = [&](const rgb_picture& shot, int by) {
        int count = 0;
        for (std::size_t n = 0; n < shot.pixels.size(); ++n) {
            const std::uint32_t c = shot.pixels[n];
            const int channels[] = {int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255)};
            for (int k = 0; k < 3; ++k)
                if (std::abs(channels[k] - computed[3 * n + k]) > by) {
                    ++count;
                    break;
                }
        }
        return count;
    };
    for (const bool without_gl : {false, true}) {
        const std::string errors = folder + "/errors" + std::to_string(without_gl);
        std::vector<std::string> run_under = without_gl
                                                 ? std::vector<std::string>{"env", "SDL_OPENGL_LIBRARY=/nonexistent"}
                                                 : std::vector<std::string>{};
#if defined(__SANITIZE_ADDRESS__)
        // The OpenGL driver keeps a few allocations to the end, and is unloaded before the leak
        // check, which then cannot name it to leave it out: its leaks are not checked.
        if (!without_gl) run_under = {"env", "ASAN_OPTIONS=exitcode=86:detect_leaks=0:abort_on_error=0"};
#endif
        const unsigned long window = open({"--look", "crt", "--scale", "1"}, errors, folder, run_under);
        ASSERT_NE(window, 0u);
        desktop.run("xdotool windowmove " + std::to_string(window) + " 0 0 windowsize " + std::to_string(window) +
                    " 1600 1200");
        answer(window, "10", "1000000");
        ASSERT_TRUE(desktop.wait_for_title(window, "done", 60)) << desktop.title(window);
        // Once the window has drawn the look at its new size.
        const rgb_picture shot = screenshot_showing(window, [&](const rgb_picture& now) {
            return now.width == 1600 && look_in(now) == trunk.bottom - trunk.top - 1;
        });
        ASSERT_EQ(shot.width, 1600u);
        ASSERT_EQ(shot.height, 1200u);
        EXPECT_EQ(look_in(shot), trunk.bottom - trunk.top - 1) << (without_gl ? "without OpenGL" : "OpenGL");
        // The same look: to the last level where the processor drew it, within 3 everywhere
        // where the shader did (its exponentials and powers against the processor's tables).
        if (without_gl) {
            EXPECT_EQ(differing(shot, 0), 0);
            EXPECT_NE(file_text(errors).find("fractal-tree: the monitor's look is drawn by the processor: "),
                      std::string::npos);
        } else {
            EXPECT_EQ(differing(shot, 3), 0);
            EXPECT_EQ(file_text(errors), "");
        }
        // F12 keeps the look, as --save writes it.
        if (!without_gl) {
            desktop.key(window, "F12");
            ASSERT_TRUE(desktop.wait_for_title(window, "saved " + folder + "/fractal-tree-001.png", 10))
                << desktop.title(window);
            const decoded_png kept = read_png_file(folder + "/fractal-tree-001.png");
            EXPECT_EQ(kept.width, 1280u);
            EXPECT_EQ(kept.colour_type, 2);  // RGB
            EXPECT_NE(kept.texts.at("Command").find(" --look crt --save-scale 2 "), std::string::npos)
                << kept.texts.at("Command");
        }
        // F9: the exact pixels; again, the look (each once the window has drawn it: a
        // sanitizer's build takes seconds over the look).
        const auto wrong_in = [&](const rgb_picture& exact) {
            int wrong = 0;
            for (std::uint32_t row = 0; row < 1200; ++row)
                for (std::uint32_t column = 0; column < 1600; ++column)
                    wrong += exact.at(column, row) !=
                             palette[screen.pixels[expected::screen_row_of(row, 1200) * 640 + column * 640 / 1600]];
            return wrong;
        };
        const auto shot_until = [&](const auto& done) { return screenshot_showing(window, done); };
        desktop.key(window, "F9");
        EXPECT_EQ(wrong_in(shot_until([&](const rgb_picture& now) { return wrong_in(now) == 0; })), 0);
        desktop.key(window, "F9");
        const auto looks = [&](const rgb_picture& now) { return look_in(now) == trunk.bottom - trunk.top - 1; };
        EXPECT_TRUE(looks(shot_until(looks)));
        // A view stays sharp: the run's points, pixel for pixel as --save draws them.
        desktop.run("xdotool mousemove --window " + std::to_string(window) + " 800 600 click 4");
        const auto [view_shot, options] = complete_view(window);
        std::vector<std::string> arguments{"--headless", "--save", folder + "/view.png"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        ASSERT_EQ(run_program(arguments, "10\n1000000\n").exit_status, 0);
        const decoded_png view_saved = read_png_file(folder + "/view.png");
        ASSERT_EQ(view_saved.width, view_shot.width);
        int view_wrong = 0;
        for (std::size_t n = 0; n < view_saved.pixels.size(); ++n)
            view_wrong += view_shot.pixels[n] != (view_saved.pixels[n] ? palette[10] : 0u);
        EXPECT_EQ(view_wrong, 0);
        // A key in a view does nothing: Esc is the screen again, where one ends the run.
        desktop.key(window, "Escape");
        EXPECT_TRUE(view_gone(window)) << desktop.title(window);
        desktop.key(window, "q");
        EXPECT_EQ(program->wait(10), 0);
    }
}

}  // namespace
