// --palette end to end: the built program's shaded pictures in a palette, its files refused
// before the first prompt, and the palette carried by a picture's Command back through --from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/png_read.h"
#include "tests/run_program.h"
#include "tests/scratch_folder.h"
#include "tests/shaded_tree.h"

namespace {

// Runs the program with different palettes and judges it by what comes out: the decoded pixels,
// the picture's texts, the exit status and the two output streams. The fixture writes palette
// files into a scratch folder and hands their paths to the program, then reads the saved PNG back
// as packed pixels. The channel helpers below take those pixels apart, so colour rules can be
// checked without fixing exact shades. Where two pictures must be equal, their pixels are
// compared, not their files.
const std::string both_prompts = "Enter the color (1-15) you wish to use: Enter the number of iterations to use: ";

class palette_run : public ::testing::Test {
protected:
    // The shaded whole tree of 300000 points in colour 10 with `more` options, saved as `name`.
    rgb_picture shaded(const std::vector<std::string>& more, const std::string& name = "tree.png") {
        return shaded_tree_picture(more, scratch / name);
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // a program run opens it.
    void write(const std::string& name, const std::string& text) const { std::ofstream(scratch / name) << text; }

    scratch_folder scratch{"palette"};
};

// Pixels are packed as 0xRRGGBB. The top byte must be zero, as red is taken by the shift alone,
// with no mask.
std::uint32_t red(std::uint32_t pixel) { return pixel >> 16; }
std::uint32_t green(std::uint32_t pixel) { return pixel >> 8 & 255; }
std::uint32_t blue(std::uint32_t pixel) { return pixel & 255; }
std::uint32_t sum(std::uint32_t pixel) { return red(pixel) + green(pixel) + blue(pixel); }

TEST_F(palette_run, magma_tones_the_faintest_lit_pixels_dark_purple_and_the_fullest_pale_yellow) {
    const rgb_picture picture = shaded({"--palette", "magma"});
    std::vector<std::uint32_t> lit;
    // Black is left out, or the background would fill the dark end of the sorted list and the
    // faintest lit pixels would not be the ones checked.
    std::copy_if(picture.pixels.begin(), picture.pixels.end(), std::back_inserter(lit),
                 [](std::uint32_t pixel) { return pixel != 0; });
    // Stops here if too little is lit: the last pixel is taken below, and the band checked needs
    // members. With 1001 lit pixels it runs from index 50 to 99.
    ASSERT_GT(lit.size(), 1000u);
    EXPECT_EQ(picture.at(0, 0), 0u) << "the background stays black";
    const auto by_sum = [](std::uint32_t a, std::uint32_t b) { return sum(a) < sum(b); };
    std::sort(lit.begin(), lit.end(), by_sum);
    // The faintest tenth: dark, blue and red over green.
    for (std::size_t n = lit.size() / 20; n < lit.size() / 10; ++n) {
        const std::uint32_t pixel = lit[n];
        EXPECT_LT(sum(pixel), 3u * 100) << std::hex << pixel;
        EXPECT_GT(blue(pixel), green(pixel)) << std::hex << pixel;
        EXPECT_GE(red(pixel), green(pixel)) << std::hex << pixel;
    }
    const std::uint32_t fullest = lit.back();
    EXPECT_GT(red(fullest), 240u) << std::hex << fullest;
    EXPECT_GT(green(fullest), 230u) << std::hex << fullest;
    // The 40 is added to blue, not taken from green, because the values are unsigned and a
    // difference below zero would wrap round. A green of 231 allows a blue of 190 at the most.
    EXPECT_LT(blue(fullest) + 40, green(fullest)) << std::hex << fullest;
}

TEST_F(palette_run, a_map_from_red_to_blue_gives_no_pixel_more_green_than_red_and_blue) {
    // Both ends have no green, so no blend of them has any either. The words after the numbers
    // also check that a map line may carry a remark.
    write("red-blue.map", "255 0 0 red\n0 0 255 blue\n");
    const rgb_picture picture = shaded({"--palette", scratch / "red-blue.map"});
    // Without pixels the loop would check nothing and pass.
    ASSERT_FALSE(picture.pixels.empty());
    std::size_t reddish = 0, bluish = 0;
    for (const std::uint32_t pixel : picture.pixels) {
        EXPECT_LE(green(pixel), std::max(red(pixel), blue(pixel))) << std::hex << pixel;
        EXPECT_EQ(green(pixel), 0u) << std::hex << pixel;
        // The comparison adds 0 or 1. Black and even mixes of red and blue count on neither side.
        reddish += red(pixel) > blue(pixel);
        bluish += blue(pixel) > red(pixel);
    }
    // A wholly black picture would pass the green checks, so both ends of the map must be seen in
    // use.
    EXPECT_GT(reddish, 100u);
    EXPECT_GT(bluish, 100u);
}

TEST_F(palette_run, colour_and_a_map_of_greys_for_white_are_the_pictures_without_a_palette) {
    const rgb_picture plain = shaded({}, "plain.png");
    EXPECT_EQ(shaded({"--palette", "colour"}, "colour.png").pixels, plain.pixels);
    std::string greys;
    for (int level = 0; level < 256; ++level)
        greys += std::to_string(level) + " " + std::to_string(level) + " " + std::to_string(level) + "\n";
    write("greys.map", greys);
    // Colour 15 is white: the greys are its own ramp.
    const auto in_white = [&](const std::vector<std::string>& more, const std::string& name) {
        // A run of its own rather than the fixture's, which draws in colour 10. The shared
        // arguments are copied before being added to.
        std::vector<std::string> arguments = shaded_whole_tree;
        arguments.insert(arguments.end(), more.begin(), more.end());
        arguments.insert(arguments.end(), {"--save", scratch / name});
        EXPECT_EQ(run_program(arguments, "15\n300000\n").exit_status, 0);
        return read_png_file_as_rgb(scratch / name).pixels;
    };
    EXPECT_EQ(in_white({"--palette", scratch / "greys.map"}, "greys.png"), in_white({}, "white.png"));
    // Guards the equalities above, which would also hold if the option were accepted and then
    // ignored.
    EXPECT_NE(shaded({"--palette", "fire"}, "fire.png").pixels, plain.pixels);
}

TEST_F(palette_run, a_palette_that_cannot_be_had_is_refused_before_the_first_prompt) {
    write("empty.map", "");
    write("two.map", "0 0 0\n10 20\n");
    write("above.map", "0 0 0\n1 2 3\n4 5 256\n");
    write("word.map", "0 0 zero\n");
    write("none.ugr", "tree {\ngradient:\n title=\"none\" smooth=no\n}\n");
    // A folder with a map's ending, so that the name alone does not give it away.
    std::filesystem::create_directory(scratch / "folder.map");
    // clang-format off
    const struct {
        std::vector<std::string> options;
        std::string said;
    } cases[] = {
        {{"--palette", scratch / "missing.map"}, "cannot read '" + scratch / "missing.map" + "': No such file or directory"},
        {{"--palette", scratch / "empty.map"}, "'" + scratch / "empty.map" + "' holds no colours"},
        {{"--palette", scratch / "two.map"}, "'" + scratch / "two.map" + "', line 2: needs three numbers from 0 to 255"},
        {{"--palette", scratch / "above.map"}, "'" + scratch / "above.map" + "', line 3: needs three numbers from 0 to 255"},
        {{"--palette", scratch / "word.map"}, "'" + scratch / "word.map" + "', line 1: needs three numbers"},
        {{"--palette", scratch / "none.ugr"}, "'" + scratch / "none.ugr" + "' holds no gradient entries"},
        {{"--palette", scratch / "folder.map"}, "it is a folder"},
        {{"--palette", "magenta"}, "takes colour, magma, inferno, plasma, viridis, fire, ice, or a .map or .ugr file, not 'magenta'"},
        {{"--palette"}, "option '--palette' needs a value"},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::vector<std::string> arguments = shaded_whole_tree;
        arguments.insert(arguments.end(), {"--save", scratch / "tree.png"});
        // The case's options go last so that a lone '--palette' ends the command line and really
        // has no value after it.
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // Good replies are supplied all the same, so the refusal cannot come from missing input.
        // The empty output below shows that no prompt was reached.
        const auto result = run_program(arguments, "10\n300000\n");
        EXPECT_EQ(result.exit_status, 2) << c.said;
        EXPECT_FALSE(std::filesystem::exists(scratch / "tree.png")) << c.said;
        EXPECT_EQ(result.out, "") << c.said;
        // Searched for, not compared whole, as some cases give only part of the message.
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Try 'fractal-tree --help'"), std::string::npos) << result.err;
    }
    // Lit pictures have no tone to pick a colour.
    const auto lit = run_program(
        {"--headless", "--view", "-0.43,-0.11,0.43,0.53", "--palette", "magma", "--save", scratch / "lit.png"},
        "10\n300000\n");
    EXPECT_EQ(lit.exit_status, 2);
    EXPECT_NE(lit.err.find("option '--palette' needs '--shade' too"), std::string::npos) << lit.err;
}

TEST_F(palette_run, a_pictures_palette_is_in_its_words_and_from_draws_it_again) {
    // The name holds a space and an apostrophe, so the Command is right only if it quotes the
    // path.
    write("my tree's.ugr", "tree {\ngradient:\n index=0 color=16711680\n index=399 color=65535\n}\n");
    const std::string file = scratch / "my tree's.ugr";
    // clang-format off
    const struct {
        // Inside single quotes an apostrophe is written by closing the quote, escaping it and
        // opening again: tree's becomes tree'\''s. The '--save' that follows shows where the
        // quoted word ends.
        std::string palette, description, command;
    } cases[] = {
        {"viridis", ", in the viridis palette", " --palette viridis --save"},
        {file, ", in the palette of '" + scratch / "my tree'\\''s.ugr'", " --palette '" + scratch / "my tree'\\''s.ugr' --save"},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Each case overwrites first.png. The file palette must stay the last case, since the
        // check after the loop needs a picture that names that file.
        const rgb_picture first = shaded({"--palette", c.palette}, "first.png");
        const decoded_png saved = read_png_file(scratch / "first.png");
        EXPECT_NE(saved.texts.at("Description").find(c.description), std::string::npos)
            << saved.texts.at("Description");
        EXPECT_NE(saved.texts.at("Command").find(c.command), std::string::npos) << saved.texts.at("Command");
        // No replies are given: the colour and the count come from the picture, and are shown
        // after the prompts as if typed.
        const auto again =
            run_program({"--headless", "--from", scratch / "first.png", "--save", scratch / "again.png"}, "");
        ASSERT_EQ(again.exit_status, 0) << again.err;
        EXPECT_EQ(again.out,
                  "Enter the color (1-15) you wish to use: 10\nEnter the number of iterations to use: 300000\n");
        EXPECT_EQ(read_png_file_as_rgb(scratch / "again.png").pixels, first.pixels) << c.palette;
    }
    // A palette's file gone since is said, and said to be the picture's.
    std::filesystem::remove(file);
    const auto gone = run_program({"--headless", "--from", scratch / "first.png", "--save", scratch / "again.png"}, "");
    EXPECT_EQ(gone.exit_status, 2);
    EXPECT_EQ(gone.out, "");
    // The path is looked for in two pieces, leaving out the apostrophe, so the check does not
    // depend on how the message writes it.
    EXPECT_NE(gone.err.find("option '--palette' cannot read '" + scratch / "my tree"), std::string::npos) << gone.err;
    EXPECT_NE(gone.err.find("s.ugr': No such file or directory"), std::string::npos) << gone.err;
    EXPECT_NE(gone.err.find("the picture's own '--palette'"), std::string::npos) << gone.err;
}

}  // namespace
