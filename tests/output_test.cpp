// Files the run writes besides --save: the numbered pictures of F12.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/output/write_file.h"
#include "platform/pixels.h"
#include "tests/expected_picture.h"
#include "tests/scratch_folder.h"

namespace {

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the test inside a scratch folder, as the program runs in the user's current folder.
class in_a_folder : public ::testing::Test {
protected:
    void SetUp() override {
        before_ = std::filesystem::current_path().string();
        std::filesystem::current_path(scratch.path());
    }
    void TearDown() override { std::filesystem::current_path(before_); }
    scratch_folder scratch{"numbered"};
    std::string before_;
};

TEST_F(in_a_folder, numbered_pictures_take_the_next_free_number_and_never_replace_one) {
    std::ofstream(scratch / "fractal-tree-001.png") << "kept";
    std::ofstream(scratch / "fractal-tree-003.png") << "kept too";
    const std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
    for (const char* expected : {"fractal-tree-002.png", "fractal-tree-004.png"}) {
        const platform::numbered_file written = platform::write_numbered_file("fractal-tree", ".png", bytes);
        ASSERT_FALSE(written.failed);
        EXPECT_EQ(written.name, expected);
        EXPECT_EQ(file_text(scratch / written.name), "new");
    }
    EXPECT_EQ(file_text(scratch / "fractal-tree-001.png"), "kept");
    EXPECT_EQ(file_text(scratch / "fractal-tree-003.png"), "kept too");
    EXPECT_EQ(names_in(scratch.path()).size(), 4u);  // no temporary file left behind
}

TEST_F(in_a_folder, a_numbered_picture_in_a_folder_that_has_gone_fails_and_says_why) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows removes no folder that is a process's current one";
#endif
    ASSERT_TRUE(std::filesystem::remove(scratch.path()));
    const platform::numbered_file written = platform::write_numbered_file("fractal-tree", ".png", {1, 2, 3});
    ASSERT_TRUE(written.failed);
    EXPECT_EQ(*written.failed, "No such file or directory");
    EXPECT_EQ(written.name, "");
    ASSERT_TRUE(std::filesystem::create_directory(scratch.path()));
}

TEST(scaled_screen, repeats_columns_and_maps_rows_as_the_window_does) {
    platform::screen_pixels pixels{};
    for (int row = 0; row < platform::screen_height; ++row) pixels[row * platform::screen_width + row] = row % 16;
    const auto scaled = platform::scaled_screen(pixels, 3);
    ASSERT_EQ(scaled.size(), std::size_t{1920} * 1440);
    // Output row r shows screen row r * 350 / 1440: rows 0 to 4 show row 0, row 5 shows row 1.
    for (int row : {0, 4}) EXPECT_EQ(scaled[row * 1920 + 0], 0);
    EXPECT_EQ(scaled[5 * 1920 + 3], 1);
    EXPECT_EQ(scaled[5 * 1920 + 5], 1);
    EXPECT_EQ(scaled[5 * 1920 + 6], 0);
    EXPECT_EQ(scaled[1439 * 1920 + 349 * 3 + 2], 349 % 16);
    // And every pixel as the rules give it.
    EXPECT_EQ(scaled, expected::at_scale(std::vector<std::uint8_t>(pixels.begin(), pixels.end()), 3));
}

}  // namespace
