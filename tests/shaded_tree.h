#pragma once
// The shaded whole tree that the end-to-end tests of a shaded picture's colours draw: 300000
// points in colour 10 at 320 x 240, x = 0 on the edge between columns 159 and 160.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/png_read.h"
#include "tests/run_program.h"

inline const std::vector<std::string> shaded_whole_tree = {"--headless", "--view",  "-0.43,-0.11,0.43,0.53",
                                                           "--size",     "320x240", "--shade"};

// That picture with `more` options, saved at `path`.
inline rgb_picture shaded_tree_picture(const std::vector<std::string>& more, const std::string& path) {
    std::vector<std::string> arguments = shaded_whole_tree;
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.insert(arguments.end(), {"--save", path});
    const auto result = run_program(arguments, "10\n300000\n");
    EXPECT_EQ(result.exit_status, 0) << result.err;
    return read_png_file_as_rgb(path);
}
