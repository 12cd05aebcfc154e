// The page's reckoning of a view's memory (platform/backends/web/view_memory.h), which must
// keep every view within what the page can have: there an allocation that fails ends it.
#include <gtest/gtest.h>

#include "platform/backends/web/view_memory.h"

namespace {

using platform::view_bytes;
using platform::view_memory_need;
using platform::view_size_within;

constexpr std::uint64_t megabytes = std::uint64_t{1} << 20;

TEST(web_view_memory, a_view_counts_its_samples_copies_and_workers) {
    // A shaded view at 1440 x 900's screen box at a scale of 2, on 15 workers: its counts (4
    // bytes a sample), their copies and the workers' byte a sample each took the page's 128 MB.
    const std::uint64_t samples = 2172ull * 1629;
    EXPECT_GE(view_bytes(2172, 1629, {true, 1, 15}), 4 * samples * 4 + 15 * samples);
    EXPECT_GT(view_bytes(2172, 1629, {true, 1, 15}), 128 * megabytes);
    // Nine samples a pixel take nine times the counts; bits are an eighth of a byte a pixel.
    EXPECT_GE(view_bytes(1040, 780, {true, 3, 1}), 9 * 4 * 1040ull * 780);
    EXPECT_LT(view_bytes(1040, 780, {false, 3, 15}), view_bytes(1040, 780, {true, 1, 15}));
}

TEST(web_view_memory, a_view_is_kept_made_smaller_in_proportion_or_given_up) {
    struct fit_case {
        int width, height;
        view_memory_need need;
        std::uint64_t room;
    };
    // clang-format off
    const fit_case cases[] = {
        {2172, 1629, {true, 1, 15}, 2048 * megabytes},
        {5532, 4150, {false, 1, 15}, 2048 * megabytes},
        {4400, 3300, {true, 4, 1}, 1500 * megabytes},
        {2172, 1629, {true, 1, 15}, 100 * megabytes},
        {16384, 12288, {true, 1, 15}, 300 * megabytes},
    };
    // clang-format on
    for (const fit_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " +
                     std::to_string(c.room / megabytes) + " MB");
        const auto fitted = view_size_within(c.width, c.height, c.need, c.room);
        ASSERT_TRUE(fitted);
        const auto [width, height] = *fitted;
        EXPECT_LE(view_bytes(width, height, c.need), c.room);
        EXPECT_LE(width, c.width);
        EXPECT_NEAR(static_cast<double>(width) / height, static_cast<double>(c.width) / c.height, 0.01);
        if (view_bytes(c.width, c.height, c.need) <= c.room) {
            EXPECT_EQ(*fitted, std::pair(c.width, c.height));
        } else {
            // The largest that fits: a few pixels more each way would not.
            EXPECT_GT(view_bytes(width + c.width / 256 + 1, height + c.height / 256 + 1, c.need), c.room);
        }
    }
    // Where not even an eighth of it each way fits, nothing.
    EXPECT_FALSE(view_size_within(2172, 1629, {true, 1, 15}, 10 * megabytes));
    EXPECT_FALSE(view_size_within(0, 100, {}, 2048 * megabytes));
}

}  // namespace
