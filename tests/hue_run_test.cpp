// --hue-by maps end to end: the built program's shaded pictures coloured by the maps, the two
// branches apart in hue for the run's points and for the tree itself; refused where it cannot
// be had; carried by a picture's words back through --from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/png_read.h"
#include "tests/run_program.h"
#include "tests/scratch_folder.h"
#include "tests/shaded_tree.h"

namespace {

class hue_run : public ::testing::Test {
protected:
    // The shaded whole tree of 300000 points in colour 10 with `more` options, saved as `name`.
    rgb_picture shaded(const std::vector<std::string>& more, const std::string& name = "tree.png") {
        return shaded_tree_picture(more, scratch / name);
    }

    scratch_folder scratch{"hue"};
};

// A pixel's hue in degrees from red, -180 to 180 (magenta below 0, orange and yellow above).
double hue_of(std::uint32_t pixel) {
    const double r = pixel >> 16, g = pixel >> 8 & 255, b = pixel & 255;
    return std::atan2(std::sqrt(3.0) * (g - b), 2 * r - g - b) * 180 / M_PI;
}

// The mean hue of the lit pixels left of the trunk and right of it (the trunk's own columns
// are neither side's).
std::pair<double, double> mean_hues_by_side(const rgb_picture& picture) {
    double sums[2] = {}, counts[2] = {};
    for (std::uint32_t row = 0; row < picture.height; ++row)
        for (std::uint32_t column = 0; column < picture.width; ++column) {
            const std::uint32_t pixel = picture.at(column, row);
            if (pixel == 0 || (column >= 155 && column < 165)) continue;
            sums[column >= 160] += hue_of(pixel);
            ++counts[column >= 160];
        }
    EXPECT_GT(counts[0], 500) << "lit pixels left";
    EXPECT_GT(counts[1], 500) << "lit pixels right";
    return {sums[0] / counts[0], sums[1] / counts[1]};
}

TEST_F(hue_run, the_two_branches_differ_in_hue_for_the_run_and_the_tree_itself) {
    for (const bool tree_itself : {false, true}) {
        std::vector<std::string> options = {"--hue-by", "maps"};
        if (tree_itself) options.push_back("--attractor");
        const auto [left, right] = mean_hues_by_side(shaded(options));
        EXPECT_GT(std::fabs(left - right), 10)
            << (tree_itself ? "the tree itself: " : "the run: ") << left << " and " << right;
        // Without it both sides are the run's one colour.
        options.erase(options.begin(), options.begin() + 2);
        const auto [plain_left, plain_right] = mean_hues_by_side(shaded(options, "plain.png"));
        EXPECT_NEAR(plain_left, plain_right, 1) << tree_itself;
    }
}

TEST_F(hue_run, is_refused_where_it_cannot_be_had) {
    // clang-format off
    const struct {
        std::vector<std::string> arguments;
        std::string said;
    } cases[] = {
        {{"--headless", "--view", "-0.43,-0.11,0.43,0.53", "--hue-by", "maps"}, "option '--hue-by' needs '--shade' too"},
        {{"--headless", "--shade", "--hue-by", "colour"}, "option '--hue-by' takes maps, not 'colour'"},
        {{"--headless", "--view", "-0.43,-0.11,0.43,0.53", "--size", "16384x12288", "--shade", "--hue-by", "maps"},
         "option '--hue-by' keeps 8 bytes a pixel: a 16384x12288 picture would take 1536 MB, more than the 1024 MB"},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--save", scratch / "tree.png"});
        const auto result = run_program(arguments, "10\n300000\n");
        EXPECT_EQ(result.exit_status, 2) << c.said;
        EXPECT_EQ(result.out, "") << c.said;
        EXPECT_FALSE(std::filesystem::exists(scratch / "tree.png")) << c.said;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    }
}

TEST_F(hue_run, a_pictures_hue_is_in_its_words_and_from_draws_it_again) {
    const struct {
        std::vector<std::string> options;
        std::string description;
    } cases[] = {
        {{"--hue-by", "maps"}, ", coloured by the maps that made them (the plasma palette)"},
        {{"--hue-by", "maps", "--palette", "viridis", "--attractor"},
         ", in the viridis palette, coloured by the maps that made it"},
    };
    for (const auto& c : cases) {
        const rgb_picture first = shaded(c.options, "first.png");
        const decoded_png saved = read_png_file(scratch / "first.png");
        EXPECT_NE(saved.texts.at("Description").find(c.description), std::string::npos)
            << saved.texts.at("Description");
        EXPECT_NE(saved.texts.at("Command").find(" --hue-by maps"), std::string::npos) << saved.texts.at("Command");
        const auto again =
            run_program({"--headless", "--from", scratch / "first.png", "--save", scratch / "again.png"}, "");
        ASSERT_EQ(again.exit_status, 0) << again.err;
        EXPECT_EQ(read_png_file_as_rgb(scratch / "again.png").pixels, first.pixels) << c.description;
        EXPECT_NE(read_png_file(scratch / "again.png").texts.at("Command").find(" --hue-by maps"), std::string::npos);
    }
}

}  // namespace
