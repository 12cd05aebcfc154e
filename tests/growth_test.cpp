// The drawing as it grows: the pace, the recording, pictures at the window's shape, and one
// run of the program for many pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/expected_picture.h"
#include "tests/gif_read.h"
#include "tests/png_read.h"
#include "tests/reference_tree.h"
#include "tests/run_program.h"
#include "tests/scratch_folder.h"

namespace {

class growth : public ::testing::Test {
protected:
    scratch_folder scratch{"growth"};
};

TEST_F(growth, a_paced_run_takes_count_over_rate_and_draws_the_same_picture) {
    const std::string paced = scratch / "paced.png", plain = scratch / "plain.png";
    // 30000 iterations at 20000 a second: a second and a half of drawing, besides what the run
    // takes without a pace (starting, saving), measured alike: the quicker of a run before and
    // one after, as other tests running beside it can slow either.
    const auto before = run_program({"--headless", "--save", plain}, "11\n30000\n");
    const auto result = run_program({"--headless", "--rate", "20000", "--save", paced}, "11\n30000\n");
    const auto after = run_program({"--headless", "--save", plain}, "11\n30000\n");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    // Never early: the run itself takes the second and a half at least (the runs without a pace
    // vary by more than a few hundredths under a sanitizer among other tests, so they are no
    // measure of earliness). Late by less than a quarter, which leaves room for the tests run
    // beside it and for a busy machine (a paced run takes 1.50-1.52 s alone, 1.59 s was seen
    // under a sanitizer among them, 1.66 s with two whole test passes at once).
    EXPECT_GE(result.seconds, 1.5);
    EXPECT_LT((result.seconds - std::min(before.seconds, after.seconds)) / 1.5, 1.25);
    EXPECT_EQ(read_png_file(paced).pixels, reference::tree_picture(30000, 11));
}

TEST_F(growth, a_pace_beyond_one_core_goes_through_the_engine_and_stays_exact) {
    // Parts of millions of iterations each, drawn on all cores one after another.
    const std::string paced = scratch / "paced.png", plain = scratch / "plain.png";
    ASSERT_EQ(run_program({"--headless", "--rate", "300000000", "--save", paced}, "6\n150000000\n").exit_status, 0);
    ASSERT_EQ(run_program({"--headless", "--save", plain}, "6\n150000000\n").exit_status, 0);
    const auto expected = read_png_file(plain);
    ASSERT_TRUE(expected.ok);
    EXPECT_EQ(read_png_file(paced).pixels, expected.pixels);
}

TEST_F(growth, save_scale_gives_the_window_shape_with_square_pixels_in_the_sixteen_colours) {
    const std::string saved = scratch / "big.png";
    ASSERT_EQ(run_program({"--headless", "--save-scale", "2", "--save", saved}, "13\n40000\n").exit_status, 0);
    const decoded_png png = read_png_file(saved);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 1280u);
    EXPECT_EQ(png.height, 960u);
    EXPECT_EQ(png.bit_depth, 4);
    EXPECT_EQ(png.palette, expected::palette_list());
    EXPECT_EQ(png.pixels_per_unit_x, png.pixels_per_unit_y);  // square pixels
    const auto expected = reference::tree_picture(40000, 13);
    EXPECT_EQ(png.pixels, expected::at_scale(expected, 2));
    // The corners and a row that the mapping repeats: row 2 of the scaled picture shows screen row 0.
    EXPECT_EQ(png.pixels[959 * 1280 + 1279], expected[349 * 640 + 639]);
    EXPECT_EQ(png.pixels[2 * 1280 + 700], expected[0 * 640 + 350]);
}

TEST_F(growth, a_recording_fills_in_frame_by_frame_and_ends_on_the_exact_picture) {
    const std::string gif = scratch / "growth.gif";
    const auto result = run_program({"--headless", "--record", gif}, "10\n100000\n");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const decoded_gif recorded = read_gif_file(gif);
    ASSERT_TRUE(recorded.ok);
    EXPECT_EQ(recorded.width, 640);
    EXPECT_EQ(recorded.height, 480);
    EXPECT_EQ(recorded.palette, expected::palette_list());
    // As many frames as 100000 has binary digits, 17, from 256 iterations on, the last exact.
    ASSERT_EQ(recorded.shown.size(), 17u);
    const auto last = expected::at_scale(reference::tree_picture(100000, 10), 1);
    EXPECT_EQ(recorded.shown.back(), last);
    EXPECT_EQ(recorded.shown[0], expected::at_scale(reference::tree_picture(256, 10), 1));
    // The tree shows from the first second (five frames of a fifth of a second): frames after
    // 1, 2, 4, ... iterations showed a few dozen points by then.
    const auto lit = [](const std::vector<std::uint8_t>& shown) {
        return std::count_if(shown.begin(), shown.end(), [](auto c) { return c != 0; });
    };
    EXPECT_GT(lit(recorded.shown[4]) * 20, lit(last));
    for (std::size_t frame = 1; frame < recorded.shown.size(); ++frame) {
        const auto& before = recorded.shown[frame - 1];
        const auto& after = recorded.shown[frame];
        bool only_grows = true;
        for (std::size_t at = 0; at < before.size(); ++at) only_grows &= before[at] == 0 || after[at] == before[at];
        EXPECT_TRUE(only_grows) << frame;
    }
    EXPECT_GE(recorded.delays.back(), 200);  // the finished tree is held
}

TEST_F(growth, a_paced_recording_has_frames_at_the_pace) {
    const std::string gif = scratch / "paced.gif", png = scratch / "paced.png";
    const auto result = run_program(
        {"--headless", "--rate", "40000", "--record", gif, "--save-scale", "1", "--save", png}, "12\n40000\n");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const decoded_gif recorded = read_gif_file(gif);
    ASSERT_TRUE(recorded.ok);
    // One second of drawing at 20 frames a second at most, then the finished tree held.
    EXPECT_GE(recorded.shown.size(), 10u);
    EXPECT_LE(recorded.shown.size(), 22u);
    int drawing = 0;
    for (std::size_t frame = 0; frame + 1 < recorded.delays.size(); ++frame) drawing += recorded.delays[frame];
    EXPECT_NEAR(drawing, 100, 10);
    const decoded_png saved = read_png_file(png);
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(recorded.shown.back(), saved.pixels);
}

TEST_F(growth, a_recording_that_cannot_be_written_is_said_before_the_dialogue) {
    const auto result = run_program({"--headless", "--record", scratch / "missing/growth.gif"}, "10\n100\n");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("cannot save '" + scratch / "missing/growth.gif" + "'"), std::string::npos) << result.err;
}

TEST_F(growth, again_draws_each_picture_as_a_new_run_until_the_input_ends) {
    const std::string saved = scratch / "last.png", gif = scratch / "last.gif";
    const auto result =
        run_program({"--headless", "--again", "--save", saved, "--record", gif}, "3\n5000\n\n4\n6000\n\n");
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // Three dialogues: the third finds the input at its end, and the run ends there.
    const std::string prompts = "Enter the color (1-15) you wish to use: Enter the number of iterations to use: ";
    EXPECT_EQ(result.out, prompts + prompts + "Enter the color (1-15) you wish to use: ");
    EXPECT_EQ(result.err, "");
    // The files hold the last picture: the one a run of its own draws, from a fresh generator.
    EXPECT_EQ(read_png_file(saved).pixels, reference::tree_picture(6000, 4));
    const decoded_gif recorded = read_gif_file(gif);
    ASSERT_TRUE(recorded.ok);
    EXPECT_EQ(recorded.shown.back(), expected::at_scale(reference::tree_picture(6000, 4), 1));
    EXPECT_EQ(recorded.shown.size(), 13u);  // 6000's 13 binary digits: no frame of the first picture

    // The input ends at the closing key of the first picture: that one is kept.
    const auto once = run_program({"--headless", "--again", "--save", saved}, "3\n5000\n");
    EXPECT_EQ(once.exit_status, 0);
    EXPECT_EQ(once.err, "");
    EXPECT_EQ(read_png_file(saved).pixels, reference::tree_picture(5000, 3));
}

}  // namespace
