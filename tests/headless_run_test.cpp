// The headless backend: the built program driven through pipes, as a script drives it, and the
// progress bar it shows on a terminal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/backends/headless/progress_bar.h"
#include "platform/output/png.h"
#include "platform/system/cores.h"
#include "tests/expected_picture.h"
#include "tests/png_read.h"
#include "tests/reference_tree.h"
#include "tests/run_program.h"
#include "tests/scanlines.h"
#include "tests/scratch_folder.h"

namespace {

const std::string both_prompts = "Enter the color (1-15) you wish to use: Enter the number of iterations to use: ";

// A folder of its own for each test, removed afterwards.
class headless_run : public ::testing::Test {
protected:
    std::vector<std::string> files_in_folder() const { return names_in(folder); }

    program_result draw(const std::string& input, const std::string& png) {
        return run_program({"--headless", "--save", png}, input);
    }

    // Whether the folder's tree.png is the tree of `count` iterations in `colour`.
    void expect_saved_tree(std::uint32_t count, int colour) const {
        const auto picture = read_png_file(scratch / "tree.png");
        ASSERT_TRUE(picture.ok);
        EXPECT_TRUE(picture.pixels == reference::tree_picture(count, colour)) << "not the tree of the replies";
    }

    scratch_folder scratch{"test"};
    const std::string folder = scratch.path();
};

TEST_F(headless_run, replies_give_the_exact_picture_and_only_the_prompts_on_standard_output) {
    // clang-format off
    const struct {
        std::string input;
        std::uint32_t count;
        int colour;
    } cases[] = {
        {"14\n32767\n\n", 32767, 14},
        {"5 2000\n", 2000, 5},
        {"3\n70000\n", 70000, 3},          // above 32767: what was typed, not a 16-bit wrap
        {"-1\n1\n", 1, 15},
        {"16\n500\n", 500, 15},
        {"99999999999999999999\n40\n", 40, 15},
        {"abc\n500\n", 500, 15},           // a colour that is not a number: the rest of its line goes too
        {"12\n-4294967290\n", 6, 12},      // -n runs 2^32 - n
        {"12\n-99999999999999\n", 1, 12},  // beyond the range: the nearer end, -4294967295
        {"7\nlots\n", 0, 7},
        {"7\n", 0, 7},                     // input ends before the count
        {"", 0, 15},
        {"1\n0\n", 0, 1},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE('"' + c.input + '"');
        const std::string png = folder + "/tree.png";
        const auto result = draw(c.input, png);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, both_prompts);
        EXPECT_EQ(result.err, "");
        const auto picture = read_png_file(png);
        ASSERT_TRUE(picture.ok);
        EXPECT_EQ(picture.pixels, reference::tree_picture(c.count, c.colour));
    }
}

TEST_F(headless_run, saves_an_indexed_png_with_the_palette_and_the_monitor_aspect) {
    const std::string png = folder + "/tree.png";
    ASSERT_EQ(draw("10\n1\n", png).exit_status, 0);
    const auto picture = read_png_file(png);
    ASSERT_TRUE(picture.ok);
    EXPECT_EQ(picture.width, 640u);
    EXPECT_EQ(picture.height, 350u);
    EXPECT_EQ(picture.colour_type, 3);  // palette
    EXPECT_EQ(picture.palette, expected::palette_list());
    EXPECT_EQ(picture.pixels_per_unit_x, 48u);
    EXPECT_EQ(picture.pixels_per_unit_y, 35u);
    EXPECT_EQ(picture.unit, 0);
    EXPECT_EQ(picture.pixels[292 * 640 + 319], 10);
}

TEST_F(headless_run, a_long_run_stays_inside_the_box_of_the_tree) {
    const std::string png = folder + "/tree.png";
    ASSERT_EQ(draw("15\n400000\n", png).exit_status, 0);
    const auto picture = read_png_file(png);
    ASSERT_TRUE(picture.ok);
    EXPECT_EQ(expected::lit_outside_the_tree(picture.pixels), 0);
    EXPECT_GT(
        std::count_if(picture.pixels.begin(), picture.pixels.end(), [](std::uint8_t pixel) { return pixel != 0; }),
        6000);
}

TEST_F(headless_run, replaces_an_existing_file_whole_and_leaves_no_temporary_file) {
    const std::string png = folder + "/tree.png";
    { std::ofstream(png) << "old contents"; }
    chmod(png.c_str(), 0640);
    ASSERT_EQ(draw("2\n100\n", png).exit_status, 0);
    EXPECT_TRUE(read_png_file(png).ok);
    struct stat status {};
    stat(png.c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(files_in_folder(), std::vector<std::string>{"tree.png"});
}

TEST_F(headless_run, a_recording_is_refused_over_the_picture_by_any_name_of_its_file) {
    // The picture saved under a .gif name, which --save allows, so that the recording's names
    // (which must end in .gif, in any case) can reach it.
    const std::string picture = scratch / "same.gif";
    {
        std::ofstream file(picture, std::ios::binary);
        file << "kept";
    }
    ASSERT_EQ(::symlink("same.gif", (scratch / "link.GIF").c_str()), 0);
    ASSERT_EQ(::link(picture.c_str(), (scratch / "hard.gif").c_str()), 0);
    ASSERT_EQ(::symlink("new.gif", (scratch / "to-new.gif").c_str()), 0);  // to a file not there yet
    const struct {
        std::string save, record;
    } cases[] = {
        {picture, folder + "/./same.gif"},
        {picture, scratch / "link.GIF"},
        {picture, scratch / "hard.gif"},
        {scratch / "new.gif", scratch / "to-new.gif"},
        {scratch / "new.gif", folder + "/../" + folder.substr(folder.rfind('/') + 1) + "/new.gif"},
    };
    for (const auto& c : cases) {
        const auto result = run_program({"--headless", "--save", c.save, "--record", c.record}, "4\n10\n");
        EXPECT_EQ(result.exit_status, 2) << c.record;
        EXPECT_NE(result.err.find("options '--save' and '--record' name the same file"), std::string::npos)
            << result.err;
    }
    std::ifstream kept(picture, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    EXPECT_FALSE(std::filesystem::exists(scratch / "new.png"));
}

TEST_F(headless_run, standard_input_left_non_blocking_is_waited_for) {
    // The replies come half a second after the start, on a descriptor that a crashed program
    // left non-blocking: reading finds nothing yet (EAGAIN), which is not the end of the input.
    program_run run;
    run.arguments = {"--headless", "--save", scratch / "tree.png"};
    run.input = "4\n3000\n";
    run.input_after = 0.5;
    run.input_non_blocking = true;
    const auto result = run_program(run);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    expect_saved_tree(3000, 4);
}

TEST_F(headless_run, a_long_run_that_may_start_no_thread_draws_the_same_picture) {
    // A limit of one task for the user (not root, whom it does not bind): no thread can start,
    // and the engine walks every chunk on the thread that draws.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);  // for the user nobody to save in
    program_run run;
    run.arguments = {"--headless", "--save", scratch / "tree.png"};
    run.input = "4\n3000000\n";
    run.as_nobody = true;
    run.process_limit = 1;
    // The leak checker's own thread could not start either.
    run.environment_overrides = {"ASAN_OPTIONS=detect_leaks=0"};
    const auto result = run_program(run);
    EXPECT_EQ(result.signal, 0);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    expect_saved_tree(3000000, 4);
}

TEST_F(headless_run, writes_a_pipe_in_place) {
    // Standard error is a pipe here: the picture goes down it instead of replacing it.
    const auto result = run_program({"--headless", "--save", "/dev/stderr"}, "4\n10\n");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(read_png(std::vector<std::uint8_t>(result.err.begin(), result.err.end())).ok);
}

TEST(command_line, help_and_version_that_cannot_be_written_fail) {
    for (const std::string option : {"--help", "--version"}) {
        const std::string command = program_path() + " " + option + " >/dev/full 2>/dev/null";
        const int status = system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << option;
        EXPECT_EQ(WEXITSTATUS(status), 1) << option;
        // A closed standard output, and a pipe whose reader has gone: the failed write is
        // reported, not taken as written (nor ended by SIGPIPE).
        for (const auto output : {program_run::output::closed, program_run::output::broken}) {
            program_run run;
            run.arguments = {option};
            run.standard_output = output;
            const auto result = run_program(run);
            EXPECT_EQ(result.signal, 0) << option;
            EXPECT_EQ(result.exit_status, 1) << option;
            EXPECT_NE(result.err.find("fractal-tree: cannot write to standard output"), std::string::npos)
                << result.err;
        }
    }
}

TEST(readme, its_picture_is_the_programs_own) {
    // The picture on the README's first screen is what the command in doc/README.md draws.
    scratch_folder scratch{"readme"};
    const std::string drawn = scratch / "tree.png";
    ASSERT_EQ(run_program({"--headless", "--save-scale", "1", "--save", drawn}, "14\n32767\n").exit_status, 0);
    // By its pixels: another zlib compresses the same picture into other bytes.
    const rgb_picture committed = read_png_file_as_rgb(FRACTAL_TREE_SOURCE_DIR "/doc/tree.png");
    const rgb_picture made = read_png_file_as_rgb(drawn);
    ASSERT_FALSE(committed.pixels.empty());
    EXPECT_EQ(made.width, committed.width);
    EXPECT_EQ(made.height, committed.height);
    EXPECT_TRUE(made.pixels == committed.pixels);
}

TEST(readme, its_deep_view_is_the_programs_own) {
    // The view in the README's "Looking closer" is what its command draws.
    scratch_folder scratch{"readme"};
    const std::string drawn = scratch / "deep-view.png";
    const auto result = run_program(
        {"--headless", "--view", "-0.006,0.3815,0.006,0.3905", "--size", "800x600", "--shade", "--save", drawn},
        "10\n50000000\n");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const rgb_picture committed = read_png_file_as_rgb(FRACTAL_TREE_SOURCE_DIR "/doc/deep-view.png");
    const rgb_picture made = read_png_file_as_rgb(drawn);
    ASSERT_FALSE(committed.pixels.empty());
    EXPECT_EQ(made.width, 800u);
    EXPECT_EQ(made.height, 600u);
    EXPECT_TRUE(made.pixels == committed.pixels);
}

TEST(readme, its_palette_picture_is_the_programs_own) {
    // The view in magma in the README's "Looking closer" is what its command draws.
    scratch_folder scratch{"readme"};
    const std::string drawn = scratch / "palette.png";
    const auto result = run_program({"--headless", "--view", "-0.03,0.36,0.03,0.405", "--size", "600x450", "--shade",
                                     "--gamma", "1.5", "--palette", "magma", "--save", drawn},
                                    "10\n200000000\n");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const rgb_picture committed = read_png_file_as_rgb(FRACTAL_TREE_SOURCE_DIR "/doc/palette.png");
    const rgb_picture made = read_png_file_as_rgb(drawn);
    ASSERT_FALSE(committed.pixels.empty());
    EXPECT_EQ(made.width, 600u);
    EXPECT_TRUE(made.pixels == committed.pixels);
}

TEST(readme, its_look_picture_is_the_programs_own) {
    // The README's picture of the monitor's look: a crop of the screen at --save-scale 4, sharp
    // on the left and with --look crt on the right, 8 black pixels between them.
    scratch_folder scratch{"readme"};
    const std::string sharp = scratch / "sharp.png", monitor = scratch / "monitor.png";
    ASSERT_EQ(run_program({"--headless", "--save-scale", "4", "--save", sharp}, "10\n1000000\n").exit_status, 0);
    ASSERT_EQ(run_program({"--headless", "--look", "crt", "--save-scale", "4", "--save", monitor}, "10\n1000000\n")
                  .exit_status,
              0);
    const rgb_picture committed = read_png_file_as_rgb(FRACTAL_TREE_SOURCE_DIR "/doc/look.png");
    const rgb_picture left = read_png_file_as_rgb(sharp), right = read_png_file_as_rgb(monitor);
    constexpr std::uint32_t x0 = 1080, y0 = 320, width = 300, height = 220, gap = 8;
    ASSERT_EQ(committed.width, 2 * width + gap);
    ASSERT_EQ(committed.height, height);
    std::uint32_t wrong = 0;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < committed.width; ++x) {
            const std::uint32_t expected = x < width         ? left.at(x0 + x, y0 + y)
                                           : x < width + gap ? 0
                                                             : right.at(x0 + x - width - gap, y0 + y);
            wrong += committed.at(x, y) != expected;
        }
    EXPECT_EQ(wrong, 0u);
}

TEST(command_line, options_are_answered_before_any_dialogue) {
    // clang-format off
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string in_out, in_err;
    } cases[] = {
        {{"--help"}, 0, "Usage: fractal-tree", ""},
        {{"--version"}, 0, "fractal-tree ", ""},
        {{"-h"}, 0, "Usage: fractal-tree", ""},
        {{"--frobnicate"}, 2, "", "unknown option '--frobnicate'\n"},  // nothing near it
        {{"--sacle", "2"}, 2, "", "unknown option '--sacle'; did you mean '--scale'?"},
        {{"--headles"}, 2, "", "unknown option '--headles'; did you mean '--headless'?"},
        {{"--save-sacle=2"}, 2, "", "unknown option '--save-sacle=2'; did you mean '--save-scale'?"},
        {{"--headless", "--record", "x.png"}, 2, "", "option '--record' writes a GIF: its name must end in .gif, not 'x.png'"},
        {{"--terminal-graphics", "ascii"}, 2, "", "option '--terminal-graphics' takes sixel, kitty or symbols, not 'ascii'"},
        {{"--look", "amber"}, 2, "", "option '--look' takes sharp or crt, not 'amber'"},
        {{"--terminal-size=80"}, 2, "", "option '--terminal-size' needs COLSxROWS, up to 640x350 cells, not '80'"},
        {{"--terminal-size", "641x10"}, 2, "", "needs COLSxROWS, up to 640x350 cells, not '641x10'"},
        {{"--headless", "--terminal-size", "80x24"}, 2, "", "option '--terminal-size' is for the terminal, not for '--headless'"},
        {{"--headless", "--terminal-graphics=sixel"}, 2, "", "option '--terminal-graphics' is for the terminal, not for '--headless'"},
        {{"--headless", "--record", "/dev/stdout"}, 2, "", "its name must end in .gif"},
        {{"--headless", "--save"}, 2, "", "'--save' needs a file name"},
        {{"extra"}, 2, "", "unexpected argument 'extra'"},
        {{"--headless", "--"}, 0, "Enter the color", ""},  // the end of the options
        {{"--headless", "--", "--version"}, 2, "", "unexpected argument '--version'"},
        {{"--headless", "--scale", "2"}, 2, "", "option '--scale' is for the window, not for '--headless'"},
        {{"--headless", "--fullscreen"}, 2, "", "option '--fullscreen' is for the window, not for '--headless'"},
        {{"--terminal", "--scale=2"}, 2, "", "option '--scale' is for the window, not for '--terminal'"},
        {{"--save", "a.png", "--save=b.png"}, 2, "", "option '--save' given twice"},
        {{"--headless", "--save", "-"}, 2, "", "option '--save' writes a file, not standard output"},
        {{"--headless", "--rate", "0"}, 2, "", "option '--rate' needs a whole number from 1 to 1000000000, not '0'"},
        {{"--headless", "--rate=1000000001"}, 2, "", "option '--rate' needs a whole number from 1 to 1000000000"},
        {{"--headless", "--rate", "-5"}, 2, "", "option '--rate' needs a whole number"},
        {{"--headless", "--rate"}, 2, "", "option '--rate' needs a number"},
        {{"--headless", "--save-scale", "9"}, 2, "", "option '--save-scale' needs a whole number from 1 to 8, not '9'"},
        {{"--headless", "--save-scale=x"}, 2, "", "option '--save-scale' needs a whole number from 1 to 8, not 'x'"},
        {{"--headless", "--record"}, 2, "", "option '--record' needs a file name"},
        {{"--headless", "--record", "-"}, 2, "", "option '--record' writes a file, not standard output"},
        {{"--headless", "--save", "t.gif", "--record", "t.gif"}, 2, "", "options '--save' and '--record' name the same file"},
        {{"--again", "--again"}, 2, "", "option '--again' given twice"},
        // A view: four numbers with an area, a size within the limit, and nothing without --save.
        {{"--headless", "--save", "v.png", "--view", "0,0,0,1"}, 2, "", "option '--view' needs a rectangle with an area"},
        {{"--headless", "--save", "v.png", "--view=0,1,1,0"}, 2, "", "(X0 < X1 and Y0 < Y1), not '0,1,1,0'"},
        {{"--headless", "--save", "v.png", "--view", "a,b,c,d"}, 2, "", "option '--view' needs four numbers, X0,Y0,X1,Y1, not 'a,b,c,d'"},
        {{"--headless", "--save", "v.png", "--view", "0,0,1"}, 2, "", "needs four numbers"},
        {{"--headless", "--save", "v.png", "--view", "0,0,1,1", "--size", "0x10"}, 2, "", "option '--size' needs WxH, up to 16384x16384 pixels, not '0x10'"},
        {{"--headless", "--save", "v.png", "--view", "0,0,1,1", "--size=16385x16384"}, 2, "", "up to 16384x16384 pixels, not '16385x16384'"},
        {{"--headless", "--save", "v.png", "--shade"}, 2, "", "option '--shade' needs '--view' too"},
        {{"--headless", "--save", "v.png", "--attractor"}, 2, "",
         "option '--attractor' needs '--view' too with '--headless', which shows no view"},
        {{"--headless", "--save", "v.png", "--size", "10x10"}, 2, "", "option '--size' needs '--view' too"},
        {{"--headless", "--view", "0,0,1,1"}, 2, "", "option '--view' needs '--save' too"},
        // Beyond a view's bounds (at most 1000 across and down, within a million of the tree),
        // as given or as widened to its picture's shape.
        {{"--headless", "--save", "v.png", "--view", "-1e300,-1e300,1e300,1e300"}, 2, "",
         "option '--view' needs a rectangle at most 1000 across and down, with every coordinate from -1000000 to 1000000, not "
         "'-1e300,-1e300,1e300,1e300'"},
        {{"--headless", "--save", "v.png", "--view", "-1e308,0,1e308,1"}, 2, "", "not '-1e308,0,1e308,1'"},
        {{"--headless", "--save", "v.png", "--view", "0,0,1000.001,1"}, 2, "", "at most 1000 across and down"},
        {{"--headless", "--save", "v.png", "--view", "1000000,0,1000000.5,1"}, 2, "", "from -1000000 to 1000000"},
        {{"--headless", "--save", "v.png", "--view", "0,0,1000,1", "--size", "1x64"}, 2, "",
         "not '0,0,1000,1' (widened to 0,-31999.5,1e+03,32000.5 to fit 1 x 64 pixels)"},
        // The tree itself, down to 1e-13 across (as widened too), where doubles still hold its pixels.
        {{"--headless", "--save", "v.png", "--attractor", "--view", "0.1,0.3,0.10000000000001,0.30000000000001"}, 2, "",
         "option '--view' needs a rectangle at least 1e-13 across with '--attractor', not "
         "'0.1,0.3,0.10000000000001,0.30000000000001'"},
        // A video: named .mp4 or .webm, of an even size, its length and rate within their ranges.
        {{"--headless", "--view", "0,0,1,1", "--video", "v.avi"}, 2, "",
         "option '--video' writes a video: its name must end in .mp4 or .webm, not 'v.avi'"},
        {{"--headless", "--view", "0,0,1,1", "--video", ".mp4"}, 2, "", "its name must end in .mp4 or .webm, not '.mp4'"},
        {{"--headless", "--video", "v.mp4"}, 2, "", "option '--video' needs '--view' too"},
        {{"--headless", "--view", "0,0,1,1", "--size", "161x120", "--video", "v.mp4"}, 2, "",
         "option '--video' needs an even width and height, not 161x120"},
        {{"--headless", "--view", "0,0,1,1", "--video", "v.mp4", "--seconds", "0.5", "--fps", "1"}, 2, "",
         "option '--video' needs two frames at least: '--seconds' times '--fps' is 0.5, below 2"},
        {{"--headless", "--view", "0,0,1,1", "--shade", "--hue-by", "maps", "--palette", "colour", "--save", "v.png"}, 2, "",
         "option '--hue-by' colours by a palette's hues: give '--palette' one of many, not 'colour'"},
        {{"--headless", "--view", "0,0,1,1", "--video", "v.mp4", "--seconds", "0.4"}, 2, "",
         "option '--seconds' needs a number from 0.5 to 600, not '0.4'"},
        {{"--headless", "--view", "0,0,1,1", "--video", "v.mp4", "--seconds", "600.5"}, 2, "", "from 0.5 to 600, not '600.5'"},
        {{"--headless", "--view", "0,0,1,1", "--video", "v.mp4", "--seconds", "ten"}, 2, "", "not 'ten'"},
        {{"--headless", "--view", "0,0,1,1", "--video", "v.mp4", "--fps", "0"}, 2, "",
         "option '--fps' needs a whole number from 1 to 120, not '0'"},
        {{"--headless", "--view", "0,0,1,1", "--video", "v.mp4", "--fps=121"}, 2, "", "from 1 to 120, not '121'"},
        {{"--headless", "--view", "0,0,1,1", "--save", "v.png", "--seconds", "2"}, 2, "", "option '--seconds' needs '--video' too"},
        {{"--headless", "--view", "0,0,1,1", "--save", "v.mp4", "--video", "v.mp4"}, 2, "",
         "options '--save' and '--video' name the same file"},
        // Leading zeros are taken alike, however many.
        {{"--headless", "--save-scale", "0000000000000000000000000000009"}, 2, "", "from 1 to 8, not '0000000000000000000000000000009'"},
        {{"--headless", "--save", "v.png", "--view", "0,0,1,1", "--size", "16385x000000000000000000000000001"}, 2, "",
         "up to 16384x16384 pixels"},
    };
    // clang-format on
    for (const auto& c : cases) {
        const auto result = run_program(c.arguments, "");
        EXPECT_EQ(result.exit_status, c.status) << c.arguments[0];
        EXPECT_NE(result.out.find(c.in_out), std::string::npos) << result.out;
        EXPECT_NE(result.err.find(c.in_err), std::string::npos) << result.err;
        if (c.status == 2) {
            EXPECT_EQ(result.out, "");
            // One line that says why, and where to look: not the whole usage.
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
            EXPECT_NE(result.err.find("Try 'fractal-tree --help'"), std::string::npos) << result.err;
        }
    }
}

// The pixels of a saved view that are lit (not colour 0, or not black), as row * width + column.
std::set<std::int64_t> lit_in(const rgb_picture& picture) {
    std::set<std::int64_t> lit;
    for (std::uint32_t n = 0; n < picture.pixels.size(); ++n)
        if (picture.pixels[n] != 0) lit.insert(n);
    return lit;
}

TEST_F(headless_run, a_view_is_saved_at_its_size_with_the_pixels_of_the_runs_points) {
    constexpr std::uint32_t count = 200000;
    // A branch at four times the screen, the shape of its size: 300 x 200.
    const std::string rect = "-0.2,0.25,0.1,0.45";
    const std::string plain = scratch / "plain.png", shaded = scratch / "shaded.png";
    auto result = run_program({"--headless", "--view", rect, "--size", "300x200", "--save", plain}, "14\n200000\n");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const decoded_png indexed = read_png_file(plain);
    ASSERT_TRUE(indexed.ok);
    EXPECT_EQ(indexed.width, 300u);
    EXPECT_EQ(indexed.height, 200u);
    EXPECT_EQ(indexed.colour_type, 3);                                // indexed, as the screen's
    EXPECT_EQ(indexed.pixels_per_unit_x, indexed.pixels_per_unit_y);  // square pixels
    // The points of the plain loop, put in their pixels by the rule (the trunk, x = 0, lies on
    // the edge between two columns).
    const std::set<std::int64_t> expected = reference::view_pixels(count, -0.2, 0.25, 0.1, 0.45, 300, 200);
    std::set<std::int64_t> lit;
    for (std::size_t n = 0; n < indexed.pixels.size(); ++n) {
        if (indexed.pixels[n] == 0) continue;
        EXPECT_EQ(indexed.pixels[n], 14) << n;
        lit.insert(static_cast<std::int64_t>(n));
    }
    EXPECT_GT(expected.size(), 1000u);
    EXPECT_EQ(lit, expected);

    // Shaded, every pixel a point fell in is lit, and a soft edge about them (the spread of
    // sparse points, the filter of the samples), in yellow at many brightnesses, the densest at
    // full brightness: the hue kept, its red and green alike.
    result =
        run_program({"--headless", "--view", rect, "--size", "300x200", "--shade", "--save", shaded}, "14\n200000\n");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const rgb_picture density = read_png_file_as_rgb(shaded);
    ASSERT_EQ(density.width, 300u);
    const std::set<std::int64_t> shaded_lit = lit_in(density);
    EXPECT_TRUE(std::includes(shaded_lit.begin(), shaded_lit.end(), expected.begin(), expected.end()));
    EXPECT_GT(shaded_lit.size(), expected.size());
    std::set<std::uint32_t> shades;
    for (const std::uint32_t colour : density.pixels) {
        if (colour == 0) continue;
        const std::uint32_t red = colour >> 16, green = colour >> 8 & 255, blue = colour & 255;
        EXPECT_EQ(red, green) << std::hex << colour;  // yellow, 0xFFFF55, dimmed
        EXPECT_LE(blue, red);
        shades.insert(colour);
    }
    EXPECT_GT(shades.size(), 100u);
    EXPECT_TRUE(shades.count(0xFFFF55)) << "the densest pixels at full brightness";

    // A rectangle of another shape than its size is widened about its centre to fit, with a word.
    result = run_program({"--headless", "--view", "0,0,1,1", "--size", "200x100", "--save", plain}, "14\n1000\n");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "fractal-tree: the view is widened to -0.5,0,1.5,1 to fit 200 x 100 pixels\n");
    EXPECT_EQ(lit_in(read_png_file_as_rgb(plain)), reference::view_pixels(1000, -0.5, 0, 1.5, 1, 200, 100));
}

// The brightest channel of each lit pixel of a picture, 0 where it is black.
std::vector<std::uint32_t> brightness_of(const rgb_picture& picture) {
    std::vector<std::uint32_t> bright;
    for (const std::uint32_t colour : picture.pixels)
        bright.push_back(std::max({colour >> 16, colour >> 8 & 255, colour & 255}));
    return bright;
}

TEST_F(headless_run, a_shaded_view_keeps_its_brightness_as_the_count_grows_and_is_not_dim) {
    // The whole tree, a branch a hundred times closer and one a thousand times closer, where
    // the points are few (141 pixels of 120000 lit): at a count and four times as many. Toned
    // by the points a lit sample has on average, the pixels the points fall in are as bright
    // (the spread of sparse points about them narrows as they grow, as it should); and the
    // median lit pixel is at least a third of the colour's full brightness (0x55FF55's green).
    const std::string views[] = {"-0.43,-0.11,0.43,0.53", "-0.006,0.3815,0.006,0.3905",
                                 "0.000943,0.387228,0.001788,0.387862"};
    for (const std::string& rect : views) {
        const auto picture = [&](const std::string& count, bool shaded) {
            const std::string path = scratch / "tone.png";
            std::vector<std::string> arguments{"--headless", "--view", rect, "--size", "400x300", "--save", path};
            if (shaded) arguments.push_back("--shade");
            const auto result = run_program(arguments, "10\n" + count + "\n");
            EXPECT_EQ(result.exit_status, 0) << result.err;
            return brightness_of(read_png_file_as_rgb(path));
        };
        const std::vector<std::uint32_t> points = picture("10000000", false), once = picture("10000000", true),
                                         four_times = picture("40000000", true);
        ASSERT_EQ(once.size(), points.size());
        double first = 0, second = 0;
        for (std::size_t n = 0; n < points.size(); ++n) {
            if (!points[n]) continue;
            first += once[n];
            second += four_times[n];
        }
        ASSERT_GT(first, 0) << rect;
        EXPECT_NEAR(second / first, 1, 0.05) << rect;
        std::vector<std::uint32_t> lit;
        for (const std::uint32_t bright : once)
            if (bright) lit.push_back(bright);
        std::nth_element(lit.begin(), lit.begin() + static_cast<std::ptrdiff_t>(lit.size() / 2), lit.end());
        EXPECT_GE(lit[lit.size() / 2], 255u / 3) << rect;
    }
}

// The steps between neighbouring pixels' brightness (across and down) over their sum: how
// sharp a picture is. A lit view of the points, each pixel 0 or full, is as sharp as they are.
double edges_of(const std::vector<std::uint32_t>& bright, std::uint32_t width) {
    double steps = 0, sum = 0;
    for (std::size_t n = 0; n < bright.size(); ++n) {
        sum += bright[n];
        if ((n + 1) % width != 0) steps += std::abs(static_cast<double>(bright[n + 1]) - bright[n]);
        if (n + width < bright.size()) steps += std::abs(static_cast<double>(bright[n + width]) - bright[n]);
    }
    return steps / sum;
}

TEST_F(headless_run, a_shaded_view_uses_the_range_without_blowing_out_and_keeps_dense_curls_sharp) {
    // At the defaults (chosen by bench/tone_range, doc/benchmarks.md), 3 x 10^7 points. The
    // whole tree: its lit pixels spread over the range (at gamma 4, 47 % of them were in its top
    // quarter), at most 1 % blown out. The curls of a branch ten times closer, their pixels of
    // dozens of points: as sharp as measured (1.05 of the points' own edges; 0.61 when points
    // in pixels of up to 700 were spread), not much wider than the points (1.7 times).
    const auto picture = [&](const std::string& rect, const std::string& size, bool shaded) {
        const std::string path = scratch / "range.png";
        std::vector<std::string> arguments{"--headless", "--view", rect, "--size", size, "--save", path};
        if (shaded) arguments.push_back("--shade");
        const auto result = run_program(arguments, "14\n30000000\n");
        EXPECT_EQ(result.exit_status, 0) << result.err;
        return brightness_of(read_png_file_as_rgb(path));
    };
    const std::vector<std::uint32_t> whole = picture("-0.43,-0.11,0.43,0.53", "640x480", true);
    std::array<double, 4> quarters{};
    double lit = 0, blown = 0;
    for (const std::uint32_t bright : whole) {
        if (!bright) continue;
        ++lit;
        ++quarters[bright / 64];
        blown += bright == 255;
    }
    ASSERT_GT(lit, 10000);
    EXPECT_LE(blown / lit, 0.01);
    EXPECT_GE(std::count_if(quarters.begin(), quarters.end(), [&](double in) { return in / lit >= 0.05; }), 3)
        << quarters[0] / lit << " " << quarters[1] / lit << " " << quarters[2] / lit << " " << quarters[3] / lit;
    EXPECT_LE(quarters[3] / lit, 0.25) << "crowded at the top";

    const std::string branch = "-0.213,0.188,-0.127,0.2525";
    const std::vector<std::uint32_t> points = picture(branch, "320x240", false),
                                     shaded = picture(branch, "320x240", true);
    const auto lit_in = [](const std::vector<std::uint32_t>& bright) {
        return static_cast<double>(std::count_if(bright.begin(), bright.end(), [](std::uint32_t b) { return b > 0; }));
    };
    ASSERT_GT(lit_in(points), 5000);
    EXPECT_GE(edges_of(shaded, 320) / edges_of(points, 320), 0.95);
    EXPECT_LE(lit_in(shaded) / lit_in(points), 1.9);
}

TEST_F(headless_run, a_picture_says_how_it_was_made_and_its_command_draws_it_again) {
    // The screen, the screen at a scale, a view, a shaded view; a name a shell must quote.
    // clang-format off
    const struct {
        std::vector<std::string> options;
        std::string name, replies, description;
    } cases[] = {
        {{}, "tree.png", "10\n50000\n", "colour 10, 50000 iterations: the 640 x 350 screen"},
        {{}, "minus.png", "-3\n20000\n", "colour 15, 20000 iterations: the 640 x 350 screen"},  // a reply a shell's printf would take for an option
        {{"--save-scale", "2"}, "big tree.png", "3\n20000\n", "colour 3, 20000 iterations: the screen at 1280 x 960"},
        {{"--look", "crt"}, "monitor.png", "13\n20000\n",
         "colour 13, 20000 iterations: the screen at 1280 x 960, as the colour monitor of its time showed it"},
        {{"--view", "-0.2,0.25,0.1,0.45", "--size", "300x200"}, "it's a branch.png", "14\n300000\n",
         "colour 14, 300000 iterations: the run's points in -0.2,0.25,0.1,0.45 of the plane, at 300x200"},
        {{"--view", "-0.2,0.25,0.1,0.45", "--size", "30x20", "--shade"}, "shaded.png", "12\n200000\n",
         "shaded by their density (gamma 2, brightness 1, 2 x 2 samples a pixel)"},
        {{"--view", "-0.2,0.25,0.1,0.45", "--size", "30x20", "--shade", "--gamma", "2.5", "--brightness", "3", "--oversample", "3"},
         "toned.png", "12\n200000\n", "shaded by their density (gamma 2.5, brightness 3, 3 x 3 samples a pixel)"},
        {{"--view", "-0.2,0.25,0.1,0.45", "--size", "300x200", "--attractor"}, "itself.png", "14\n1\n",
         "colour 14, 1 iterations: the tree itself (the attractor of its maps, by its measure) in -0.2,0.25,0.1,0.45 of the plane, at 300x200"},
        {{"--view", "-0.2,0.25,0.1,0.45", "--size", "300x200", "--attractor", "--shade", "--gamma", "2"}, "itself shaded.png", "9\n1\n",
         "itself (the attractor of its maps, by its measure) in -0.2,0.25,0.1,0.45 of the plane, at 300x200, shaded by its density (gamma 2"},
    };
    // clang-format on
    std::filesystem::create_directory(scratch / "again");
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"--headless", "--save", scratch / c.name};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const auto result = run_program(arguments, c.replies);
        ASSERT_EQ(result.exit_status, 0) << result.err;
        const decoded_png saved = read_png_file(scratch / c.name);
        ASSERT_TRUE(saved.ok) << c.name;
        EXPECT_EQ(saved.texts.at("Software").rfind("fractal-tree ", 0), 0u) << c.name;
        EXPECT_NE(saved.texts.at("Description").find(c.description), std::string::npos)
            << saved.texts.at("Description");
        const std::string command = saved.texts.at("Command");
        std::string typed;  // the replies, each a word of printf's
        for (const char k : c.replies) typed += k == '\n' ? ' ' : k;
        EXPECT_EQ(command.rfind("printf '%s\\n' " + typed + "| fractal-tree --headless ", 0), 0u) << command;
        // Run by a shell where the program is on the PATH, in another folder: the same pixels.
        const std::string bin = std::filesystem::path(program_path()).parent_path().string();
        const std::string shell = "cd '" + (scratch / "again") + "' && PATH='" + bin +
                                  "':\"$PATH\" && export PATH && " + command + " >/dev/null";
        ASSERT_EQ(std::system(shell.c_str()), 0) << command;
        const rgb_picture first = read_png_file_as_rgb(scratch / c.name),
                          again = read_png_file_as_rgb(scratch / ("again/" + c.name));
        ASSERT_FALSE(first.pixels.empty());
        EXPECT_EQ(again.width, first.width) << command;
        EXPECT_EQ(again.pixels, first.pixels) << command;
    }
}

TEST_F(headless_run, the_monitors_look_shows_each_scanline_of_the_trunk_and_leaves_the_sharp_picture_as_it_was) {
    const std::string sharp = scratch / "sharp.png", monitor = scratch / "monitor.png";
    ASSERT_EQ(run_program({"--headless", "--save", sharp}, "10\n1000000\n").exit_status, 0);
    ASSERT_EQ(run_program({"--headless", "--look", "crt", "--save-scale", "3", "--save", monitor}, "10\n1000000\n")
                  .exit_status,
              0);
    const decoded_png screen = read_png_file(sharp);
    ASSERT_EQ(screen.width, 640u);
    const screen_trunk trunk = trunk_of(screen);
    ASSERT_GT(trunk.bottom - trunk.top, 20);
    // Down the trunk's middle in the look: a gap darker than the lines between each two of them.
    const rgb_picture look = read_png_file_as_rgb(monitor);
    ASSERT_EQ(look.width, 1920u);
    EXPECT_EQ(gaps_down_the_trunk(look, trunk, 0, 0, 1920, 1440), trunk.bottom - trunk.top - 1)
        << "the trunk's column " << trunk.column << ", rows " << trunk.top << " to " << trunk.bottom;
    // Without the look the picture is the screen's, indexed, as it always was.
    EXPECT_EQ(screen.colour_type, 3);
    EXPECT_EQ(screen.height, 350u);
}

TEST_F(headless_run, from_draws_a_saved_picture_again_with_the_options_beside_it_winning) {
    const std::string first = scratch / "first.png";
    ASSERT_EQ(
        run_program({"--headless", "--view", "-0.2,0.25,0.1,0.45", "--size", "300x200", "--shade", "--save", first},
                    "12\n200000\n")
            .exit_status,
        0);
    // Again: its replies typed ahead and shown answered, its view, size and shade.
    const auto again = run_program({"--headless", "--from", first, "--save", scratch / "again.png"}, "");
    ASSERT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(again.out, "Enter the color (1-15) you wish to use: 12\nEnter the number of iterations to use: 200000\n");
    EXPECT_EQ(read_png_file_as_rgb(scratch / "again.png").pixels, read_png_file_as_rgb(first).pixels);
    // A size beside it makes a poster of the same view.
    const auto poster =
        run_program({"--headless", "--from=" + first, "--size", "600x400", "--save", scratch / "poster.png"}, "");
    ASSERT_EQ(poster.exit_status, 0) << poster.err;
    const decoded_png big = read_png_file(scratch / "poster.png");
    EXPECT_EQ(big.width, 600u);
    EXPECT_NE(big.texts.at("Command").find("--view -0.2,0.25,0.1,0.45 --size 600x400 --shade"), std::string::npos)
        << big.texts.at("Command");
}

// The tree itself drawn again from its picture, lit and shaded, at a depth no run reaches.
TEST_F(headless_run, from_draws_the_tree_itself_again_pixel_for_pixel) {
    for (const std::vector<std::string>& shade : {std::vector<std::string>{}, std::vector<std::string>{"--shade"}}) {
        const std::string first = scratch / "itself.png";
        std::vector<std::string> arguments = {
            "--headless", "--attractor", "--view", "0.0820578348515,0.369174553252,0.0820578348524,0.3691745532527",
            "--size",     "200x150",     "--save", first};
        arguments.insert(arguments.end(), shade.begin(), shade.end());
        ASSERT_EQ(run_program(arguments, "12\n1\n").exit_status, 0);
        const auto again = run_program({"--headless", "--from", first, "--save", scratch / "again.png"}, "");
        ASSERT_EQ(again.exit_status, 0) << again.err;
        EXPECT_NE(read_png_file(scratch / "again.png").texts.at("Command").find("--attractor"), std::string::npos);
        const rgb_picture drawn = read_png_file_as_rgb(first);
        EXPECT_EQ(read_png_file_as_rgb(scratch / "again.png").pixels, drawn.pixels);
        ASSERT_FALSE(drawn.pixels.empty());
        EXPECT_GT(std::count_if(drawn.pixels.begin(), drawn.pixels.end(),
                                [&](std::uint32_t pixel) { return pixel != drawn.pixels[0]; }),
                  100)
            << "nothing drawn";
    }
}

// The deepest view zooming goes to in the tree itself (1e-13 across, its corners rounded, 3:4
// of that down) is one the command line takes, so that the title's command draws it again.
TEST_F(headless_run, the_deepest_view_of_the_tree_itself_zooming_reaches_is_drawn_again) {
    const std::string deepest = scratch / "deepest.png";
    const auto result = run_program({"--headless", "--attractor", "--view",
                                     "-0.2104862548379539,0.312265384486323,-0.2104862548378539,0.312265384486398",
                                     "--size", "640x480", "--save", deepest},
                                    "10\n1\n");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto again = run_program({"--headless", "--from", deepest, "--save", scratch / "again.png"}, "");
    ASSERT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(read_png_file_as_rgb(scratch / "again.png").pixels, read_png_file_as_rgb(deepest).pixels);
}

// Options beside --from replace the picture's of their name and keep the rest: a view given
// is drawn at the picture's size and shade; a gamma given, with its shade on top of its own.
TEST_F(headless_run, from_takes_a_view_or_a_gamma_given_beside_a_shaded_picture) {
    const std::string deep = scratch / "deep-view.png";
    ASSERT_EQ(run_program({"--headless", "--view", "-0.006,0.3815,0.006,0.3905", "--size", "800x600", "--shade",
                           "--save", deep},
                          "10\n200000\n")
                  .exit_status,
              0);
    // clang-format off
    const struct {
        std::vector<std::string> given;
        std::string command;  // what the new picture's Command says of it
    } cases[] = {
        {{"--view", "-0.1,0,0.1,0.2"}, "--view -0.13333333333333333,0,0.13333333333333333,0.2 --size 800x600 --shade --oversample 2 --save"},
        {{"--shade", "--gamma", "3"}, "--view -0.006,0.3815,0.006,0.3905 --size 800x600 --shade --gamma 3 --oversample 2 --save"},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"--headless", "--from", deep, "--save", scratch / "again.png"};
        arguments.insert(arguments.end(), c.given.begin(), c.given.end());
        const auto result = run_program(arguments, "");
        ASSERT_EQ(result.exit_status, 0) << c.command << ": " << result.err;
        EXPECT_EQ(result.out,
                  "Enter the color (1-15) you wish to use: 10\nEnter the number of iterations to use: 200000\n");
        const decoded_png again = read_png_file(scratch / "again.png");
        EXPECT_EQ(again.width, 800u);
        EXPECT_NE(again.texts.at("Command").find("printf '%s\\n' 10 200000 | fractal-tree --headless " + c.command),
                  std::string::npos)
            << again.texts.at("Command");
    }
}

// A picture saved under a name with a quote, a space, a backslash or a dollar is drawn again.
TEST_F(headless_run, from_draws_again_a_picture_whose_name_the_shell_quotes) {
    for (const std::string name : {"Bob's tree.png", "a \\ $b `c`.png", "-dash.png"}) {
        const std::string file = scratch / name;
        ASSERT_EQ(run_program({"--headless", "--view", "-0.2,0.25,0.1,0.45", "--size", "90x60", "--save", file},
                              "12\n20000\n")
                      .exit_status,
                  0);
        const auto again = run_program({"--headless", "--from", file, "--save", scratch / "again.png"}, "");
        ASSERT_EQ(again.exit_status, 0) << name << ": " << again.err;
        EXPECT_EQ(read_png_file(scratch / "again.png").pixels, read_png_file(file).pixels) << name;
    }
}

// A picture types its two replies and nothing more: with --again, a Command of 150 replies
// draws one picture, and the next one's replies are the user's.
TEST_F(headless_run, from_types_a_pictures_two_replies_and_no_more) {
    std::string many;
    for (int n = 0; n < 75; ++n) many += "3\\n100\\n";
    platform::png_words words;
    words.command = "printf '" + many + "' | fractal-tree --headless --save many.png";
    const std::vector<std::uint8_t> bytes = platform::encode_png(platform::screen_pixels{}, 0, words);
    std::ofstream(scratch / "many.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const auto result =
        run_program({"--headless", "--again", "--from", scratch / "many.png", "--save", scratch / "out.png"}, "k");
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // The picture's replies, the key from the input, then the next picture's first prompt, which
    // the input's end answers.
    EXPECT_EQ(
        result.out.rfind("Enter the color (1-15) you wish to use: 3\nEnter the number of iterations to use: 100\n", 0),
        0u)
        << result.out;
    std::size_t prompts = 0;
    for (std::size_t at = 0; (at = result.out.find("Enter the color", at)) != std::string::npos; ++at) ++prompts;
    EXPECT_LE(prompts, 2u) << result.out;
}

// --from is refused twice as any option is, and --help before it wins as it does over any.
TEST_F(headless_run, from_given_twice_is_refused_and_help_wins_over_it) {
    const auto twice = run_program({"--headless", "--from", scratch / "a.png", "--from", scratch / "b.png"}, "");
    EXPECT_EQ(twice.exit_status, 2);
    EXPECT_EQ(twice.err,
              "fractal-tree: option '--from' given twice\nTry 'fractal-tree --help' for more information.\n");
    const auto help = run_program({"--help", "--from", scratch / "missing.png"}, "");
    EXPECT_EQ(help.exit_status, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: fractal-tree", 0), 0u) << help.out;
}

TEST_F(headless_run, from_refuses_a_picture_that_does_not_say_how_it_was_made_before_the_first_prompt) {
    const auto with_command = [&](const std::string& name, const std::string& command) {
        platform::png_words words;
        words.command = command;
        const std::vector<std::uint8_t> bytes = platform::encode_png(platform::screen_pixels{}, 0, words);
        std::ofstream(scratch / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return scratch / name;
    };
    std::ofstream(scratch / "text.png") << "not a picture";
    const std::string whole =
        with_command("whole.png", "printf '10\\n50000\\n' | fractal-tree --headless --save whole.png");
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(scratch / "cut.png", std::ios::binary) << bytes.substr(0, 60);
    // clang-format off
    const struct {
        std::string file, said;
    } cases[] = {
        {scratch / "none.png", "No such file or directory"},
        {scratch / "text.png", "it is not a PNG"},
        {scratch / "cut.png", "it is a damaged PNG"},
        {with_command("plain.png", ""), "it says nothing of how it was made"},
        {with_command("run.png", "touch /tmp/owned; printf '1\\n2\\n' | fractal-tree"), "its Command is not one this program writes"},
        {with_command("sub.png", "printf '$(touch /tmp/owned)\\n' | fractal-tree"), "which is no reply"},
        {with_command("other.png", "printf '1\\n2\\n' | sh"), "its Command is not one this program writes"},
        {with_command("record.png", "printf '1\\n2\\n' | fractal-tree --record /tmp/x.gif"), "'--record', which a picture's command does not"},
        {with_command("twice.png", "printf '1\\n2\\n' | fractal-tree | fractal-tree"), "its Command is not one this program writes"},
        {with_command("bad view.png", "printf '1\\n2\\n' | fractal-tree --view 1,2,3"), "its Command: option '--view' needs four numbers"},
        {with_command("huge.png", "printf '1\\n2\\n' | fractal-tree --view " + std::string(5000, '1')), "it says nothing of how it was made"},
    };
    // clang-format on
    for (const auto& c : cases) {
        const auto result = run_program({"--headless", "--from", c.file, "--save", scratch / "out.png"}, "10\n50000\n");
        EXPECT_EQ(result.exit_status, 2) << c.file << ": " << result.err;
        EXPECT_EQ(result.out, "") << c.file;  // no prompt
        EXPECT_NE(result.err.find(c.said), std::string::npos) << c.file << ": " << result.err;
        EXPECT_FALSE(std::filesystem::exists(scratch / "out.png")) << c.file;
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/owned"));
}

// Every rectangle the options take is drawn promptly, blank where no point falls: at the
// bounds, far from the tree, narrow and wide; each with a time limit, as a hang is the fault.
TEST_F(headless_run, every_rectangle_the_options_take_is_drawn_promptly) {
    // clang-format off
    const struct {
        const char* rect;
        const char* size;
        bool blank;  // no point of the tree falls in it
    } cases[] = {
        {"-500,-500,500,500", "64x64", false},          // the widest view, the tree a dot in it
        {"999000,999000,1000000,1000000", "64x64", true},  // the farthest corner
        {"-1000000,-1000000,-999999,-999999", "64x64", true},
        {"0,0,1e-300,1e-300", "64x64", true},            // far narrower than any float's step
        {"-1e-300,-1e-300,0,0", "64x64", true},          // the trunk on its edge, outside
        {"-000.1,0,0.1,0.2", "00000000000000000000064x048", false},  // leading zeros alike
        {"-500,0,500,1", "64x64", false},                // 1000 across, widened down to 1000
    };
    // clang-format on
    for (const auto& c : cases) {
        program_run run;
        const std::string png = scratch / "v.png";
        std::filesystem::remove(png);
        run.arguments = {"--headless", "--view", c.rect, "--size", c.size, "--save", png};
        run.input = "14\n300000\n";
        run.signal = SIGKILL;  // a run that hangs is ended, and fails here
        run.signal_after = 30;
        const auto result = run_program(run);
        ASSERT_EQ(result.exit_status, 0) << c.rect << ": " << result.err;
        EXPECT_EQ(result.err.find("inf"), std::string::npos) << result.err;
        const rgb_picture picture = read_png_file_as_rgb(png);
        ASSERT_GT(picture.width, 0u) << c.rect;
        EXPECT_EQ(lit_in(picture).empty(), c.blank) << c.rect;
    }
}

// The width and height a PNG's header gives, without reading the rest.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const auto number = [&](int at) {
        return std::uint32_t{header[at]} << 24 | std::uint32_t{header[at + 1]} << 16 |
               std::uint32_t{header[at + 2]} << 8 | header[at + 3];
    };
    return {number(16), number(20)};
}

TEST_F(headless_run, the_largest_shaded_poster_takes_no_more_than_four_bytes_a_pixel) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory would be counted";
#endif
    // The bound, in what a poster of 16384 x 16384 shaded pixels is made of: the program itself
    // (a run of one iteration), its counts (4 bytes a pixel), and what each worker of its walk
    // and the picture's encoding hold beside them (their blocks of points, stacks, the shading's
    // tables and rows, the encoder's state), stated generously; a count long enough for every
    // worker to be busy at once. Whatever the number of cores, no table a pixel beside the counts.
    const auto program = run_program({"--headless", "--save", scratch / "screen.png"}, "14\n1\n");
    ASSERT_EQ(program.exit_status, 0);
    const std::string poster = scratch / "poster.png";
    const auto drawn =
        run_program({"--headless", "--view", "-0.3,-0.1,0.3,0.5", "--size", "16384x16384", "--shade", "--save", poster},
                    "14\n100000000\n");
    ASSERT_EQ(drawn.exit_status, 0) << drawn.err;
    EXPECT_EQ(png_size(poster), (std::pair<std::uint32_t, std::uint32_t>{16384, 16384}));
    const long counts_kb = 4L * 16384 * 16384 / 1024;
    const long workers = std::min(48L, static_cast<long>(platform::usable_cores()));
    const long beside_kb = 1024 * workers + 8 * 1024;
    EXPECT_LE(drawn.peak_memory_kb, program.peak_memory_kb + counts_kb + beside_kb)
        << "peak " << drawn.peak_memory_kb << " KB, the program " << program.peak_memory_kb << " KB, " << workers
        << " workers";
    EXPECT_GT(drawn.peak_memory_kb, counts_kb / 2) << "the counts were never there";
}

TEST(progress, the_line_shows_share_rate_and_time_left_within_the_width) {
    // The line fills the width but its last column (so that the cursor never wraps); the
    // bar takes what the text leaves, its share filled rounded down.
    const struct {
        std::uint64_t done, total;
        double seconds;
        int width;
        std::string expected;
    } cases[] = {
        {50000000, 100000000, 1.0, 40, "[#####......]  50%  50 M it/s  1 s left"},
        {300, 1000, 2.0, 40, "[###.........]  30%  150 it/s  5 s left"},
        {1500000000, 3000000000, 1.0, 60, "[##############...............]  50%  1.50 G it/s  1 s left"},
        {0, 100, 0.0, 20, "[............]   0%"},
        {50, 100, 1.0, 20, "[######......]  50%"},  // narrow: the share alone, and no wrap
        {99, 100, 1.0, 10, "[#.]  99%"},
        {99, 100, 1.0, 4, "[] "},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::progress_line(c.done, c.total, c.seconds, c.width), c.expected);
    // A video's frames: how many of how many in place of the rate.
    const struct {
        std::uint64_t done, total;
        double seconds;
        int width;
        std::string expected;
    } frames[] = {
        {150, 300, 5.0, 50, "[######.......]  50%  150 of 300 frames  5 s left"},
        {1, 18000, 1.0, 60, "[...................]   0%  1 of 18000 frames  17999 s left"},
        {150, 300, 5.0, 30, "[###########...........]  50%"},  // narrow: the share alone
    };
    for (const auto& c : frames)
        EXPECT_EQ(platform::progress_line(c.done, c.total, c.seconds, c.width, platform::progress_of::frames),
                  c.expected);
}

}  // namespace
