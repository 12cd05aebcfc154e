// Videos as a user makes them: a flight from the whole tree into a view, read back with FFmpeg's
// libraries and held against the pictures --save makes of its ends, cut short by Ctrl+C or by a
// disk that fills, and refused where it cannot be written.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/view/view.h"
#include "tests/png_read.h"
#include "tests/run_program.h"
#include "tests/scratch_folder.h"
#include "tests/video_read.h"
#include "tree/table.h"

namespace {

const std::string target = "-0.06,0.33,0.02,0.39";  // the left branch's crown, about ten times closer

// The whole screen fitted to a picture of `width` x `height`: the first frame of every flight.
std::string whole_tree(int width, int height) {
    tree::set_transform_table();
    return platform::rect_text(platform::fitted_to(platform::whole_screen(), width, height));
}

// The mean absolute difference of a decoded frame's channels from a saved picture's.
double mean_difference(const std::vector<std::uint8_t>& frame, const rgb_picture& picture) {
    if (frame.size() != picture.pixels.size() * 3) return 255;
    double sum = 0;
    for (std::size_t n = 0; n < picture.pixels.size(); ++n) {
        const std::uint32_t pixel = picture.pixels[n];
        sum += std::abs(frame[3 * n] - static_cast<int>(pixel >> 16)) +
               std::abs(frame[3 * n + 1] - static_cast<int>(pixel >> 8 & 255)) +
               std::abs(frame[3 * n + 2] - static_cast<int>(pixel & 255));
    }
    return sum / static_cast<double>(frame.size());
}

class video : public ::testing::Test {
protected:
    // A flight into `target` at 160 x 120, its options and its replies as given.
    program_result fly(const std::string& file, std::vector<std::string> options, const std::string& replies) const {
        std::vector<std::string> arguments{"--headless", "--view", target, "--size", "160x120", "--video", file};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return run_program(arguments, replies);
    }
    std::vector<std::string> sorted_names() const {
        std::vector<std::string> names = names_in(scratch.path());
        std::sort(names.begin(), names.end());
        return names;
    }
    scratch_folder scratch{"video"};
};

TEST_F(video, a_flight_has_its_seconds_frames_at_its_rate_in_the_codec_its_name_asks_for) {
    // clang-format off
    const struct {
        std::string name, codec;
    } cases[] = {{"flight.mp4", "h264"}, {"flight.webm", "vp9"}, {"LOUD.MP4", "h264"}};
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = fly(scratch / c.name, {"--attractor", "--seconds", "1", "--fps", "10"}, "15\n1\n\n");
        ASSERT_EQ(result.exit_status, 0) << result.err;
        // Nothing to warn of; a flight that took over a second (a loaded machine) says where it went.
        EXPECT_TRUE(result.err.empty() ||
                    result.err.rfind("fractal-tree: saved '" + scratch / c.name + "', 10 frames", 0) == 0)
            << result.err;
        const decoded_video read = read_video_file(scratch / c.name);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.codec, c.codec);
        EXPECT_EQ(read.pixel_format, "yuv420p");
        EXPECT_EQ(read.width, 160);
        EXPECT_EQ(read.height, 120);
        EXPECT_DOUBLE_EQ(read.frame_rate, 10);
        EXPECT_EQ(read.frames.size(), 10u);
    }
}

TEST_F(video, its_first_frame_is_the_whole_tree_and_its_last_the_view_as_save_draws_them) {
    // clang-format off
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::string replies;
    } cases[] = {
        {"the tree itself, lit", {"--attractor"}, "15\n1\n\n"},
        {"the tree itself, shaded", {"--attractor", "--shade"}, "15\n1\n\n"},
        {"the run's points, lit", {}, "15\n200000\n\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--seconds", "1", "--fps", "10"});
        ASSERT_EQ(fly(scratch / "f.mp4", options, c.replies).exit_status, 0);
        const decoded_video read = read_video_file(scratch / "f.mp4");
        ASSERT_TRUE(read.ok);
        ASSERT_EQ(read.frames.size(), 10u);
        rgb_picture saved[2];
        const std::string rects[2] = {whole_tree(160, 120), target};
        for (int end = 0; end < 2; ++end) {
            std::vector<std::string> arguments{"--headless", "--view", rects[end],         "--size",
                                               "160x120",    "--save", scratch / "end.png"};
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            ASSERT_EQ(run_program(arguments, c.replies).exit_status, 0);
            saved[end] = read_png_file_as_rgb(scratch / "end.png");
        }
        // Each end is its picture within the codec's error, and far from the other's.
        const double first = mean_difference(read.frames.front(), saved[0]),
                     last = mean_difference(read.frames.back(), saved[1]),
                     crossed = mean_difference(read.frames.front(), saved[1]);
        EXPECT_LT(first, 2);
        EXPECT_LT(last, 2);
        EXPECT_GT(crossed, 4 * std::max(first, last));
    }
}

TEST_F(video, a_shaded_flight_keeps_the_brightness_of_its_lit_pixels_from_frame_to_frame) {
    // Normalised by area, not by each frame's fullest pixel: what is lit holds its tone as the
    // view closes in, where a frame scaled by its own maximum jumps when a bright pixel leaves.
    ASSERT_EQ(
        fly(scratch / "s.mp4", {"--attractor", "--shade", "--seconds", "2", "--fps", "10"}, "15\n1\n\n").exit_status,
        0);
    const decoded_video read = read_video_file(scratch / "s.mp4");
    ASSERT_TRUE(read.ok);
    ASSERT_EQ(read.frames.size(), 20u);
    double before = 0;
    for (std::size_t n = 0; n < read.frames.size(); ++n) {
        double sum = 0;
        int lit = 0;
        for (std::size_t at = 0; at < read.frames[n].size(); at += 3) {
            const int brightness = (read.frames[n][at] + read.frames[n][at + 1] + read.frames[n][at + 2]) / 3;
            if (brightness > 32) sum += brightness, ++lit;
        }
        ASSERT_GT(lit, 100) << "frame " << n;
        const double mean = sum / lit;
        if (n > 0) {
            EXPECT_NEAR(mean / before, 1, 0.05) << "frame " << n;
        }
        before = mean;
    }
}

TEST_F(video, ctrl_c_while_flying_keeps_the_frames_so_far_in_a_file_that_plays_and_says_how_many) {
    // Standard error on a terminal, so that the progress shows: the signal comes once it does.
    const std::string file = scratch / "cut.mp4";
    int terminal = -1;
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(input[0], STDIN_FILENO);
        close(input[0]);
        close(input[1]);
        const std::string path = program_path();
        execl(path.c_str(), path.c_str(), "--headless", "--attractor", "--view", target.c_str(), "--size", "640x480",
              "--video", file.c_str(), "--seconds", "600", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    ASSERT_EQ(write(input[1], "15\n1\n\n", 6), 6);
    std::string shown;
    const auto read_for = [&](const std::string& wanted) {
        while (shown.find(wanted) == std::string::npos) {
            pollfd ready{terminal, POLLIN, 0};
            if (poll(&ready, 1, 60000) <= 0) return false;
            char bytes[4096];
            const ssize_t got = read(terminal, bytes, sizeof bytes);
            if (got <= 0) return false;
            shown.append(bytes, static_cast<std::size_t>(got));
        }
        return true;
    };
    const bool progress = read_for(" of 18000 frames");
    EXPECT_TRUE(progress) << shown;
    EXPECT_TRUE(read_for("s left")) << shown;
    kill(child, SIGINT);
    read_for("frames\r\n");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(terminal);
    close(input[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    const auto said = shown.find("fractal-tree: the video '" + file + "' holds ");
    ASSERT_NE(said, std::string::npos) << shown;
    const int frames = std::atoi(shown.c_str() + shown.find("' holds ", said) + 8);
    EXPECT_NE(shown.find(" of 18000 frames", said), std::string::npos) << shown;
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 18000);
    const decoded_video read = read_video_file(file);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.frames.size(), static_cast<std::size_t>(frames));
}

TEST_F(video, a_video_that_cannot_be_written_says_why_and_leaves_nothing_behind) {
    // A disk that is full (a name for /dev/full, which refuses every write).
    const std::string full = scratch / "full.mp4";
    ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
    const auto result = fly(full, {"--attractor", "--seconds", "1", "--fps", "10"}, "15\n1\n\n");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find("cannot save '" + full + "': No space left on device"), std::string::npos) << result.err;
    EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"full.mp4"});
    // A folder that is not there: said before anything is asked.
    const auto missing = fly(scratch / "no/such.webm", {"--attractor"}, "15\n1\n\n");
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
}

// Run under a file-size limit, which is a disk that fills: a write past it fails (EFBIG) as a
// full disk's does. `kilobytes` for the file, the flight 30 seconds at 10 frames a second.
program_result fly_into_a_limit(const std::string& file, int kilobytes) {
    program_run run;
    run.shell_setup = "ulimit -f " + std::to_string(kilobytes);
    run.arguments = {"--headless", "--attractor", "--view",    target, "--size", "160x120",
                     "--video",    file,          "--seconds", "30",   "--fps",  "10"};
    run.input = "15\n1\n\n";
    return run_program(run);
}

std::string contents(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file that is there (beside another name for it, where `linked`: then written in place).
void make_old_file(const std::string& path, bool linked) {
    { std::ofstream(path) << "the old video"; }
    if (linked) {
        ASSERT_EQ(link(path.c_str(), (path + ".link").c_str()), 0);
    }
}

TEST_F(video, a_disk_that_fills_keeps_the_frames_written_whole_in_a_file_that_plays_and_says_how_many) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's runtime gives SIGXFSZ its default action whatever the program asks";
#endif
    // clang-format off
    const struct {
        std::string name;
        bool old, linked;
    } cases[] = {{"new.mp4", false, false}, {"new.webm", false, false}, {"old.mp4", true, false},
                 {"linked.mp4", true, true}, {"linked.webm", true, true}};
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = scratch / c.name;
        if (c.old) make_old_file(file, c.linked);
        const auto result = fly_into_a_limit(file, 40);  // some seconds of the flight, not all
        EXPECT_EQ(result.exit_status, 1);
        const std::string said = "fractal-tree: the video '" + file + "' holds ";
        const auto at = result.err.find(said);
        ASSERT_NE(at, std::string::npos) << result.err;
        const int frames = std::atoi(result.err.c_str() + at + said.size());
        EXPECT_NE(result.err.find(" of 300 frames: File too large\n", at), std::string::npos) << result.err;
        EXPECT_GT(frames, 0);
        EXPECT_LT(frames, 300);
        const decoded_video read = read_video_file(file);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.frames.size(), static_cast<std::size_t>(frames));
        if (c.linked) {
            EXPECT_EQ(contents(file + ".link"), contents(file));
        }
        std::vector<std::string> left{c.name};
        if (c.linked) left.push_back(c.name + ".link");
        EXPECT_EQ(sorted_names(), left);
        for (const std::string& name : left) std::remove((scratch / name).c_str());
    }
}

TEST_F(video, a_disk_that_fills_before_the_first_second_of_frames_leaves_the_old_file_whole) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's runtime gives SIGXFSZ its default action whatever the program asks";
#endif
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "written in place" : "replaced");
        const std::string file = scratch / "old.mp4";
        make_old_file(file, linked);
        const auto result = fly_into_a_limit(file, 1);  // 1 KB: less than a second of frames
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_NE(result.err.find("cannot save '" + file + "': File too large"), std::string::npos) << result.err;
        EXPECT_EQ(contents(file), "the old video");
        std::vector<std::string> left{"old.mp4"};
        if (linked) left.push_back("old.mp4.link");
        EXPECT_EQ(sorted_names(), left);
        for (const std::string& name : left) std::remove((scratch / name).c_str());
    }
}

TEST_F(video, ffmpegs_libraries_are_loaded_only_for_a_video_and_a_limit_they_do_not_fit_is_said_first) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own reservations take more address space than the limit";
#endif
    // Enough for a run, not for the codecs' libraries: a drawing takes no more for them, and
    // a video says so before anything is asked.
    program_run run;
    run.shell_setup = "ulimit -v 80000";
    run.arguments = {"--headless", "--attractor", "--view", target, "--size", "160x120", "--save", scratch / "v.png"};
    run.input = "15\n1\n\n";
    const auto drawn = run_program(run);
    EXPECT_EQ(drawn.exit_status, 0) << drawn.err;
    run.arguments.insert(run.arguments.end(), {"--video", scratch / "v.mp4"});
    const auto result = run_program(run);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("fractal-tree: FFmpeg's libraries could not be loaded (", 0), 0u) << result.err;
}

}  // namespace
