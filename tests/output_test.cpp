// Files the run writes besides --save: the numbered pictures of F12; and the command line a
// picture says of itself, read back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <sys/mount.h>
#include <unistd.h>
#endif

#include "platform/output/flight_video.h"
#include "platform/output/pictures_folder.h"
#include "platform/output/recipe.h"
#include "platform/output/snapshot.h"
#include "platform/output/write_file.h"
#include "platform/screen/pixels.h"
#include "tests/expected_picture.h"
#include "tests/scratch_folder.h"

namespace {

// Reads in binary so that line endings and picture bytes come back untranslated. A file that
// cannot be opened gives an empty string, so a missing file shows up as a failed comparison.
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
    // Runs before the fixture's members are destroyed, so the process has already left the folder
    // when the destructor of scratch runs.
    void TearDown() override { std::filesystem::current_path(before_); }
    scratch_folder scratch{"numbered"};
    std::string before_;
};

TEST_F(in_a_folder, numbered_pictures_take_the_next_free_number_and_never_replace_one) {
    // Numbers 1 and 3 are taken, so the first write has to fill the gap at 2 and the second has to
    // step over 3 to reach 4.
    std::ofstream(scratch / "fractal-tree-001.png") << "kept";
    std::ofstream(scratch / "fractal-tree-003.png") << "kept too";
    const std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
    for (const char* expected : {"fractal-tree-002.png", "fractal-tree-004.png"}) {
        // With an empty folder argument the name is relative to the current folder, which SetUp
        // made the scratch folder.
        const platform::numbered_file written = platform::write_numbered_file("", "fractal-tree", ".png", bytes);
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
    const platform::numbered_file written = platform::write_numbered_file("", "fractal-tree", ".png", {1, 2, 3});
    ASSERT_TRUE(written.failed);
    EXPECT_EQ(*written.failed, "No such file or directory");
    EXPECT_EQ(written.name, "");
    ASSERT_TRUE(std::filesystem::create_directory(scratch.path()));
}

#if !defined(_WIN32)
// F12's picture of `pixels` at 640 x 480, saying nothing of how it was made.
std::string take_snapshot_of(const platform::screen_pixels& pixels) {
    return platform::take_snapshot(
        {platform::screen_source{&pixels}, platform::screen_kept_at(1, platform::screen_look::sharp), {}, false});
}

// Sets environment variables for one test and puts them back after it.
class environment_set {
public:
    void set(const char* name, const std::string& value) {
        const char* was = std::getenv(name);
        saved_.push_back({name, was ? std::optional<std::string>(was) : std::nullopt});
        ::setenv(name, value.c_str(), 1);
    }
    void unset(const char* name) {
        const char* was = std::getenv(name);
        saved_.push_back({name, was ? std::optional<std::string>(was) : std::nullopt});
        ::unsetenv(name);
    }
    ~environment_set() {
        for (auto kept = saved_.rbegin(); kept != saved_.rend(); ++kept) {
            if (kept->second)
                ::setenv(kept->first, kept->second->c_str(), 1);
            else
                ::unsetenv(kept->first);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(pictures_folder, is_the_xdg_pictures_folder_then_pictures_in_home_then_home) {
    struct case_of {
        const char* user_dirs;              // the line of user-dirs.dirs, or nullptr for no file
        bool pictures_exists;               // whether ~/Pictures is a folder
        std::vector<std::string> expected;  // under the home folder where one starts with '~'
    };
    const case_of cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"", true, {"~/Bilder", "~/Pictures", "~"}},
        {"XDG_PICTURES_DIR=\"/srv/shared pictures\"", false, {"/srv/shared pictures", "~"}},
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"", true, {"~/Pictures", "~"}},  // each once
        {nullptr, true, {"~/Pictures", "~"}},
        {nullptr, false, {"~"}},
        {"XDG_PICTURES_DIR=\"relative/name\"", false, {"~"}},  // not a path the file may give
        {"XDG_MUSIC_DIR=\"$HOME/Music\"", true, {"~/Pictures", "~"}},
    };
    for (const case_of& each : cases) {
        scratch_folder home{"home"};
        environment_set environment;
        environment.set("HOME", home.path());
        environment.unset("XDG_CONFIG_HOME");
        if (each.user_dirs) {
            std::filesystem::create_directories(home / ".config");
            std::ofstream(home / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                           << each.user_dirs << "\n";
        }
        if (each.pictures_exists) std::filesystem::create_directory(home / "Pictures");
        std::vector<std::string> expected;
        for (const std::string& folder : each.expected)
            expected.push_back(folder[0] == '~' ? home.path() + folder.substr(1) : folder);
        EXPECT_EQ(platform::pictures_folders(), expected) << (each.user_dirs ? each.user_dirs : "no user-dirs.dirs");
    }
}

TEST(pictures_folder, is_read_from_xdg_config_home_where_it_is_set) {
    scratch_folder home{"home"}, config{"config"};
    environment_set environment;
    environment.set("HOME", home.path());
    environment.set("XDG_CONFIG_HOME", config.path());
    std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n";
    EXPECT_EQ(platform::pictures_folders().front(), home.path() + "/Fotos");
}

TEST_F(in_a_folder, a_picture_goes_to_the_pictures_folder_when_the_current_folder_cannot_take_it) {
    scratch_folder home{"home"};
    environment_set environment;
    environment.set("HOME", home.path());
    environment.unset("XDG_CONFIG_HOME");
    ASSERT_TRUE(std::filesystem::create_directory(home / "Pictures"));
    std::ofstream(home / "Pictures/fractal-tree-001.png") << "kept";
    ASSERT_TRUE(std::filesystem::remove(scratch.path()));
    const platform::screen_pixels pixels{};
    const std::string expected = home.path() + "/Pictures/fractal-tree-002.png";
    EXPECT_EQ(take_snapshot_of(pixels), "saved " + expected);
    EXPECT_EQ(file_text(expected).substr(1, 3), "PNG");
    EXPECT_EQ(file_text(home.path() + "/Pictures/fractal-tree-001.png"), "kept");

    // Where none can take it (a home folder that is gone), the title gives every reason.
    environment.set("HOME", home / "gone");
    EXPECT_EQ(take_snapshot_of(pixels), "cannot save a picture: No such file or directory; nor in '" + (home / "gone") +
                                            "': No such file or directory");
    ASSERT_TRUE(std::filesystem::create_directory(scratch.path()));
}

#if !defined(__EMSCRIPTEN__)  // node's view of the files has neither mounts nor link loops
// A pictures folder that user-dirs.dirs names but that cannot take a picture: the next folder
// does, and the title names it.
TEST_F(in_a_folder, a_pictures_folder_that_cannot_take_a_picture_gives_way_to_the_next) {
    struct case_of {
        const char* what;
        std::function<bool(const std::string& named)> make;  // false: cannot be made here
        bool pictures_exists;                                // ~/Pictures takes it, or else the home folder
    };
    // clang-format off
    const case_of cases[] = {
        {"a file", [](const std::string& named) { return static_cast<bool>(std::ofstream(named) << "not a folder"); }, true},
        {"a symbolic link to itself", [](const std::string& named) { return ::symlink(named.c_str(), named.c_str()) == 0; }, false},
        {"a read-only mount",
         [](const std::string& named) {
             return std::filesystem::create_directory(named) && ::mount("tmpfs", named.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
         },
         true},
    };
    // clang-format on
    ASSERT_TRUE(std::filesystem::remove(scratch.path()));
    for (const case_of& each : cases) {
        scratch_folder home{"home"};
        environment_set environment;
        environment.set("HOME", home.path());
        environment.unset("XDG_CONFIG_HOME");
        std::filesystem::create_directories(home / ".config");
        std::ofstream(home / ".config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
        if (!each.make(home / "Bilder")) {
            std::cout << "skipped: " << each.what << " cannot be made here\n";
            continue;
        }
        if (each.pictures_exists) std::filesystem::create_directory(home / "Pictures");
        const std::string expected = home.path() + (each.pictures_exists ? "/Pictures" : "") + "/fractal-tree-001.png";
        EXPECT_EQ(take_snapshot_of(platform::screen_pixels{}), "saved " + expected) << each.what;
        EXPECT_EQ(file_text(expected).substr(1, 3), "PNG") << each.what;
        ::umount((home / "Bilder").c_str());
    }
    ASSERT_TRUE(std::filesystem::create_directory(scratch.path()));
}
#endif
#endif

TEST(scaled_screen, repeats_columns_and_maps_rows_as_the_window_does) {
    platform::screen_pixels pixels{};
    // Draws a diagonal: each row holds one pixel, in the column of the same number and with colour
    // row % 16, so a shifted row or column changes what the checks below read.
    for (int row = 0; row < platform::screen_height; ++row) pixels[row * platform::screen_width + row] = row % 16;
    const auto scaled = platform::scaled_screen(pixels, 3);
    // 640 columns times 3 give 1920, and the 350 rows are stretched to 1440, which makes the
    // picture 4:3.
    ASSERT_EQ(scaled.size(), std::size_t{1920} * 1440);
    // Output row r shows screen row r * 350 / 1440: rows 0 to 4 show row 0, row 5 shows row 1.
    for (int row : {0, 4}) EXPECT_EQ(scaled[row * 1920 + 0], 0);
    // Output row 5 shows screen row 5 * 350 / 1440 = 1. Its lit pixel in column 1 fills output
    // columns 3 to 5, and column 6 already belongs to screen column 2, which is 0.
    EXPECT_EQ(scaled[5 * 1920 + 3], 1);
    EXPECT_EQ(scaled[5 * 1920 + 5], 1);
    EXPECT_EQ(scaled[5 * 1920 + 6], 0);
    // The last output row gives 1439 * 350 / 1440 = 349, the last screen row, and + 2 picks the
    // last of the three copies of column 349.
    EXPECT_EQ(scaled[1439 * 1920 + 349 * 3 + 2], 349 % 16);
    // And every pixel as the rules give it.
    EXPECT_EQ(scaled, expected::at_scale(std::vector<std::uint8_t>(pixels.begin(), pixels.end()), 3));
}

// A picture's Command, read back, saves to the very name it was written with, whatever the
// name holds; and a POSIX shell reads the name it writes as that name too.
TEST(recipe, a_command_reads_back_with_every_name_it_saves_to) {
    platform::picture_recipe recipe;
    recipe.replies = {10, -1};
    recipe.shown = platform::view{{-0.5, 0, 0.5, 0.75}, 800, 600};
    const std::vector<std::string> names = {
        "Bob's tree.png",
        "'",
        "''x''",
        "two  spaces.png",
        "-leading dash.png",
        "--save",
        "b\xc3\xa4ume-\xe2\x82\xac.png",
        "\xff\xfe not UTF-8.png",
        "back\\slash\\.png",
        "back\\'.png",
        "say \"hi\".png",
        "$HOME $(id).png",
        "`id`.png",
        "a|b.png",
        "|",
        "tab\there.png",
        "line\nend.png",
        "#hash.png",
        "~tilde.png",
        "semi;colon&.png",
        "",
    };
    for (const std::string& name : names) {
        const std::string command = platform::words_of(recipe, name).command;
        const auto read = platform::read_command(command);
        ASSERT_TRUE(read) << command;
        EXPECT_EQ(read->file_name, name) << command;
        EXPECT_EQ(read->replies, (std::vector<std::string>{"10", "-1"})) << command;
        EXPECT_EQ(read->options, (std::vector<std::string>{"--view", "-0.5,0,0.5,0.75", "--size", "800x600"}))
            << command;
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
        // The shell's reading of the same word.
        FILE* shell = ::popen(("printf '%s' " + platform::shell_word(name)).c_str(), "r");
        ASSERT_NE(shell, nullptr);
        std::string printed;
        for (int c; (c = std::fgetc(shell)) != EOF;) printed += static_cast<char>(c);
        EXPECT_EQ(::pclose(shell), 0) << command;
        EXPECT_EQ(printed, name) << command;
#endif
    }
}

// A line of any other shape is not read: what a shell would expand, run or redirect.
TEST(recipe, a_command_of_another_shape_is_not_read) {
    const std::string start = "printf '10\\n5\\n' | fractal-tree --headless";
    // clang-format off
    const struct {
        std::string command;
        bool read;
    } cases[] = {
        {start + " --save 'a b.png'", true},
        {start + " --save a\\ b\\'s.png", true},  // a backslash outside quotes, as a shell takes it
        {start + " --save '|'", true},             // a quoted bar is a name
        {start + " --save \"a.png\"", false},
        {start + " --save $HOME", false},
        {start + " --save `id`", false},
        {start + " --save a.png; id", false},
        {start + " --save a.png && id", false},
        {start + " --save a.png > b", false},
        {start + " --save a.png | sh", false},
        {start + " --save a.png\\", false},       // a backslash that ends the line
        {start + " --save a\\\nb.png", false},      // or joins two lines
        {start + " --save 'a.png", false},         // a quote left open
        {start + " --save", false},                // no file
        {start + " --save a.png --save b.png", false},
        {"printf '10\\n5\\n' '|' fractal-tree --headless --save a.png", false},  // no pipe
        {"printf '10\\n5\\n' | 'fractal-tree --headless' --save a.png", false},
        // The replies as words of printf's, as pictures say them now.
        {"printf '%s\\n' -1 5 | fractal-tree --headless --save a.png", true},
        {"printf '%s\\n' | fractal-tree --headless --save a.png", true},
        {"printf '%s\\n' 10 5 '|' fractal-tree --headless --save a.png", false},
        {"printf '10\\n' 5 | fractal-tree --headless --save a.png", false},  // a format and words
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(platform::read_command(c.command).has_value(), c.read) << c.command;
    // Both ways of typing the replies give the same ones.
    for (const std::string typed : {"printf '-1\\n5\\n'", "printf '%s\\n' -1 5"}) {
        const auto read = platform::read_command(typed + " | fractal-tree --headless --save a.png");
        ASSERT_TRUE(read) << typed;
        EXPECT_EQ(read->replies, (std::vector<std::string>{"-1", "5"})) << typed;
    }
}

}  // namespace

#if FRACTAL_TREE_HAS_VIDEO
TEST(flight_video, stopped_before_its_first_frame_it_leaves_an_old_file_as_it_was) {
    // Ctrl+C that comes before a frame is made: nothing that plays, so nothing replaces the old.
    scratch_folder scratch{"flight"};
    std::ptrdiff_t files = 0;
    for (const char* name : {"old.mp4", "old.webm"}) {
        SCOPED_TRACE(name);
        ++files;
        const std::string path = scratch / name;
        std::ofstream(path) << "the old video";
        platform::flight_plan plan;
        plan.path = path;
        plan.from = {-0.43, -0.1125, 0.43, 0.5325};
        plan.to = {-0.043, 0.19875, 0.043, 0.26325};
        plan.width = 64;
        plan.height = 48;
        plan.seconds = 1;
        plan.fps = 10;
        const std::atomic<bool> stop{true};
        const platform::flight_made made = platform::write_flight(
            plan, [](platform::view_marks&, const platform::view_walk&) {}, {}, &stop);
        EXPECT_FALSE(made.written);
        EXPECT_EQ(made.frames, 0);
        ASSERT_TRUE(made.failed);
        EXPECT_EQ(*made.failed, "it was stopped before its first frame");
        std::ifstream kept(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the old video");
        // No part-written file left beside it either.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), files);
    }
}
#endif
