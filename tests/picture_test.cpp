// The picture stage: its frames keep the picture rules (tests/expected_picture.h), a frame
// redrawn by rows is the frame made whole, the recipe says what the frame shows, and the tables
// that depend on settings alone are made once for each.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/look/crt.h"
#include "platform/picture/frame.h"
#include "platform/picture/kept_tables.h"
#include "platform/screen/font.h"
#include "platform/screen/pixels.h"
#include "platform/view/palettes.h"
#include "platform/view/shading.h"
#include "tests/expected_picture.h"

namespace {

using platform::picture_settings;
using platform::screen_look;
using platform::screen_pixels;
using platform::screen_source;

// A screen with every colour on it: diagonal lines a pixel thin, and a few rows of colours.
screen_pixels many_colours() {
    screen_pixels screen{};
    for (int row = 0; row < platform::screen_height; ++row)
        for (int column = 0; column < platform::screen_width; ++column)
            if ((row + column) % 13 == 0 || row % 50 == 7)
                platform::screen_at(screen, column, row) = static_cast<std::uint8_t>((row / 3 + column / 7) % 16);
    return screen;
}

// The colour of an RGBA frame's pixel as 0xRRGGBB.
std::uint32_t colour_at(const platform::rgba_frame& frame, int column, int row) {
    const std::uint8_t* p = &frame.pixels[(static_cast<std::size_t>(row) * frame.width + column) * 4];
    return static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
}

TEST(picture_stage, a_frame_of_the_screen_keeps_the_rules_of_its_rows_and_columns) {
    const screen_pixels screen = many_colours();
    const std::vector<std::uint8_t> numbers(screen.begin(), screen.end());
    // At whole scales, as the rules scale the screen; at a window's size between them, each
    // pixel the screen pixel its row and column fall on (rounded down).
    const struct {
        int width, height;
    } sizes[] = {{640, 350}, {640, 480}, {1280, 960}, {1920, 1440}, {1000, 750}, {1601, 1201}};
    for (const auto& size : sizes) {
        const platform::rgba_frame frame =
            platform::make_frame(screen_source{&screen}, {size.width, size.height, screen_look::sharp, {}});
        ASSERT_EQ(frame.width, size.width);
        ASSERT_EQ(frame.pixels.size(), static_cast<std::size_t>(size.width) * size.height * 4);
        const bool whole_scale = size.width % expected::width == 0 && size.height == size.width * 3 / 4;
        const std::vector<std::uint8_t> scaled =
            whole_scale ? expected::at_scale(numbers, size.width / expected::width) : std::vector<std::uint8_t>();
        int wrong = 0;
        for (int row = 0; row < size.height; ++row)
            for (int column = 0; column < size.width; ++column) {
                const int number = whole_scale && size.height != expected::height
                                       ? scaled[static_cast<std::size_t>(row) * size.width + column]
                                       : numbers[static_cast<std::size_t>(expected::screen_row_of(row, size.height)) *
                                                     expected::width +
                                                 column * expected::width / size.width];
                wrong += colour_at(frame, column, row) != expected::palette[number];
                wrong += frame.pixels[(static_cast<std::size_t>(row) * size.width + column) * 4 + 3] != 255;
            }
        EXPECT_EQ(wrong, 0) << size.width << " x " << size.height;
    }
}

TEST(picture_stage, a_frame_smaller_than_the_screen_keeps_a_line_a_pixel_thin) {
    // One row and one column lit, each a pixel thin, where nearest neighbour would drop them.
    screen_pixels screen{};
    for (int column = 0; column < platform::screen_width; ++column) platform::screen_at(screen, column, 101) = 14;
    for (int row = 0; row < platform::screen_height; ++row) platform::screen_at(screen, 301, row) = 10;
    const platform::rgba_frame frame = platform::make_frame(screen_source{&screen}, {320, 175, screen_look::sharp, {}});
    int lit_rows = 0, lit_columns = 0;
    for (int row = 0; row < frame.height; ++row) lit_rows += colour_at(frame, 10, row) == expected::palette[14];
    for (int column = 0; column < frame.width; ++column)
        lit_columns += colour_at(frame, column, 10) == expected::palette[10];
    EXPECT_EQ(lit_rows, 1);
    EXPECT_EQ(lit_columns, 1);
}

TEST(picture_stage, a_frame_redrawn_by_the_rows_that_changed_is_the_frame_made_whole) {
    screen_pixels screen = many_colours();
    const picture_settings settings{1280, 960, screen_look::sharp, {}};
    platform::rgba_frame frame = platform::make_frame(screen_source{&screen}, settings);
    // A text row's band changes; the rows that show it are redrawn, and only those.
    platform::row_band changed{140, 154};
    for (int row = changed.first; row < changed.end; ++row)
        for (int column = 0; column < 80; ++column) platform::screen_at(screen, column, row) = 12;
    const platform::picture_rows redrawn = platform::refresh_frame(frame, screen, settings, changed);
    // The picture rows that show a screen row of the band, by the rule of rows.
    int first = 960, end = 0;
    for (int row = 0; row < 960; ++row)
        if (expected::screen_row_of(row, 960) >= changed.first && expected::screen_row_of(row, 960) < changed.end)
            first = std::min(first, row), end = row + 1;
    EXPECT_EQ(redrawn.first, first);
    EXPECT_EQ(redrawn.end, end);
    EXPECT_EQ(frame.pixels, platform::make_frame(screen_source{&screen}, settings).pixels);
    // Another look is another frame, made whole.
    const picture_settings crt{1280, 960, screen_look::crt, {}};
    const platform::picture_rows all = platform::refresh_frame(frame, screen, crt, {});
    EXPECT_EQ(all.first, 0);
    EXPECT_EQ(all.end, 960);
    EXPECT_EQ(frame.pixels, platform::make_frame(screen_source{&screen}, crt).pixels);
}

TEST(picture_stage, the_help_is_drawn_over_the_frame_in_the_screens_font_and_goes_with_it) {
    const screen_pixels screen{};  // black
    constexpr std::string_view lines[] = {"AB", "?"};
    picture_settings with_help{640, 350, screen_look::sharp, {}};
    with_help.help = lines;
    platform::rgba_frame frame = platform::make_frame(screen_source{&screen}, with_help);
    EXPECT_TRUE(frame.help);
    // Four cells across and four down (a cell's margin about the text), at the largest whole
    // scale in nine tenths of the frame: 350 * 9 / 10 / (4 * 14) is 5.
    const int scale = 5;
    const auto lit_bits = [](char c) {
        int bits = 0;
        for (const std::uint8_t line : platform::font_glyphs[static_cast<unsigned char>(c)])
            bits += std::popcount(line);
        return bits;
    };
    const auto count = [&](platform::rgb colour) {
        const std::uint32_t wanted = static_cast<std::uint32_t>(colour.red) << 16 | colour.green << 8 | colour.blue;
        int n = 0;
        for (int row = 0; row < frame.height; ++row)
            for (int column = 0; column < frame.width; ++column) n += colour_at(frame, column, row) == wanted;
        return n;
    };
    // The heading in yellow, the rest in white, in a light grey frame a scaled pixel thick.
    EXPECT_EQ(count(platform::palette[14]), (lit_bits('A') + lit_bits('B')) * scale * scale);
    EXPECT_EQ(count(platform::palette[15]), lit_bits('?') * scale * scale);
    const int box_width = 4 * 8 * scale, box_height = 4 * 14 * scale;
    EXPECT_EQ(count(platform::palette[7]), 2 * (box_width + box_height) * scale - 4 * scale * scale);
    // Taken away, the frame is the screen's again, whichever rows changed.
    const picture_settings without{640, 350, screen_look::sharp, {}};
    const platform::picture_rows redrawn = platform::refresh_frame(frame, screen, without, {});
    EXPECT_EQ(redrawn.end - redrawn.first, 350);
    EXPECT_FALSE(frame.help);
    EXPECT_EQ(frame.pixels, platform::make_frame(screen_source{&screen}, without).pixels);
}

TEST(picture_stage, a_frame_in_the_monitors_look_is_the_looks_own_picture) {
    const screen_pixels screen = many_colours();
    const platform::rgba_frame frame = platform::make_frame(screen_source{&screen}, {1600, 1200, screen_look::crt, {}});
    const std::vector<std::uint8_t> look = platform::crt_picture(screen, 1600, 1200);
    int wrong = 0;
    for (std::size_t n = 0; n < look.size() / 3; ++n)
        for (int channel = 0; channel < 3; ++channel) wrong += frame.pixels[4 * n + channel] != look[3 * n + channel];
    EXPECT_EQ(wrong, 0);
}

TEST(picture_stage, a_view_is_lit_in_its_colour_and_scaled_to_the_size_shown) {
    auto marks = std::make_shared<platform::view_marks>(platform::view{{0, 0, 1, 1}, 4, 3}, false);
    marks->add_shared(0);   // the top left corner
    marks->add_shared(11);  // the bottom right one
    const platform::rgba_frame own = platform::make_frame(platform::view_source{marks, 12}, {4, 3, {}, {}});
    const platform::rgba_frame twice = platform::scaled_to(own, 8, 6);
    for (const auto& [frame, scale] : {std::pair{&own, 1}, std::pair{&twice, 2}}) {
        for (int row = 0; row < 3 * scale; ++row)
            for (int column = 0; column < 4 * scale; ++column) {
                const bool corner =
                    (row / scale == 0 && column / scale == 0) || (row / scale == 2 && column / scale == 3);
                EXPECT_EQ(colour_at(*frame, column, row), corner ? expected::palette[12] : 0u)
                    << column << ", " << row << " at " << scale;
            }
    }
}

TEST(picture_stage, a_shaded_view_takes_its_tone_from_a_table_kept_for_its_colour_and_gamma) {
    const platform::shading tone;
    auto marks = std::make_shared<platform::view_marks>(platform::view{{0, 0, 1, 1}, 40, 30}, true);
    for (int n = 0; n < 1200; n += 7) marks->add_locked(n, static_cast<std::uint32_t>(1 + n % 50));
    // Made once for a colour and a gamma, and kept: the same table each time it is asked for.
    const auto yellow = platform::kept_tone_table({255, 255, 85}, 4);
    EXPECT_EQ(platform::kept_tone_table({255, 255, 85}, 4), yellow);
    EXPECT_NE(platform::kept_tone_table({255, 255, 85}, 2), yellow);
    EXPECT_NE(platform::kept_tone_table({255, 85, 85}, 4), yellow);
    EXPECT_EQ(platform::kept_tone_table({255, 255, 85}, 4), yellow);
    // The frame is the shaded picture, with its own table made for it.
    const platform::rgba_frame frame = platform::make_frame(platform::view_source{marks, 14}, {40, 30, {}, tone});
    const std::vector<std::uint8_t> shaded = platform::shaded_picture(*marks, {255, 255, 85}, tone);
    int wrong = 0, lit = 0;
    for (std::size_t n = 0; n < shaded.size() / 3; ++n) {
        for (int channel = 0; channel < 3; ++channel) wrong += frame.pixels[4 * n + channel] != shaded[3 * n + channel];
        lit += shaded[3 * n] != 0;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(lit, 100);
}

TEST(picture_stage, a_shaded_view_in_a_palette_takes_the_palettes_table_and_frames_it_as_shaded) {
    platform::shading tone;
    tone.palette = platform::named_palette("viridis");
    auto marks = std::make_shared<platform::view_marks>(platform::view{{0, 0, 1, 1}, 40, 30}, true);
    for (int n = 0; n < 1200; n += 7) marks->add_locked(n, static_cast<std::uint32_t>(1 + n % 50));
    // A table of its own, kept as a colour's is, whatever the run's colour.
    const auto viridis = platform::kept_tone_table({255, 255, 85}, tone);
    EXPECT_EQ(platform::kept_tone_table({255, 255, 85}, tone), viridis);
    EXPECT_NE(platform::kept_tone_table({255, 255, 85}, 4), viridis);
    platform::shading magma = tone;
    magma.palette = platform::named_palette("magma");
    EXPECT_NE(platform::kept_tone_table({255, 255, 85}, magma), viridis);
    // The frame is the shaded picture in the palette: viridis's colours, none of the run's yellow.
    const platform::rgba_frame frame = platform::make_frame(platform::view_source{marks, 14}, {40, 30, {}, tone});
    const std::vector<std::uint8_t> shaded = platform::shaded_picture(*marks, {255, 255, 85}, tone);
    int wrong = 0, bluish = 0;
    for (std::size_t n = 0; n < shaded.size() / 3; ++n) {
        for (int channel = 0; channel < 3; ++channel) wrong += frame.pixels[4 * n + channel] != shaded[3 * n + channel];
        bluish += shaded[3 * n + 2] > shaded[3 * n];
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(bluish, 100);
}

TEST(picture_stage, the_looks_light_is_made_once_for_a_screen) {
    screen_pixels screen = many_colours();
    const picture_settings crt{1920, 1440, screen_look::crt, {}};
    const platform::look_light first = platform::look_light_of(screen, crt);
    EXPECT_EQ(first.strength, platform::crt_strength(1440));
    EXPECT_EQ(platform::look_light_of(screen, crt).light, first.light);
    platform::screen_at(screen, 0, 0) = 15;
    EXPECT_NE(platform::look_light_of(screen, crt).light, first.light);
    EXPECT_EQ(platform::look_light_of(screen, {1920, 1440, screen_look::sharp, {}}).strength, 0);
}

TEST(picture_stage, the_recipe_says_what_the_frame_shows) {
    platform::picture_recipe run;
    run.software = "fractal-tree test";
    run.replies = {14, 1000};
    run.colour = 14;
    run.count = 1000;
    const screen_pixels screen{};
    platform::shading tone;
    tone.gamma = 2;
    tone.oversample = 2;
    auto counts = std::make_shared<platform::view_marks>(platform::view{{0, 0, 1, 0.75}, 80, 60}, true);
    auto bits = std::make_shared<platform::view_marks>(platform::view{{0, 0, 1, 0.75}, 80, 60}, false);
    const struct {
        platform::frame_source source;
        picture_settings settings;
        int save_scale;
        screen_look look;
        bool shaded;
        int shown_width;  // 0: the screen
    } cases[] = {
        {screen_source{&screen}, {640, 350, screen_look::sharp, {}}, 0, screen_look::sharp, false, 0},
        {screen_source{&screen}, {1280, 960, screen_look::crt, {}}, 2, screen_look::crt, false, 0},
        {screen_source{&screen}, {1920, 1440, screen_look::sharp, {}}, 3, screen_look::sharp, false, 0},
        {platform::view_source{counts, 14}, {640, 480, screen_look::crt, tone}, 0, screen_look::sharp, true, 40},
        {platform::view_source{bits, 14}, {640, 480, screen_look::crt, tone}, 0, screen_look::sharp, false, 80},
    };
    for (const auto& c : cases) {
        const platform::picture_recipe made = platform::recipe_of(run, c.source, c.settings);
        EXPECT_EQ(made.replies, run.replies);
        EXPECT_EQ(made.software, run.software);
        EXPECT_EQ(made.save_scale, c.save_scale);
        EXPECT_EQ(made.look, c.look);
        EXPECT_EQ(made.shaded.has_value(), c.shaded);
        EXPECT_EQ(made.shown ? made.shown->width : 0, c.shown_width);
        if (c.shaded) {
            EXPECT_EQ(made.shaded, tone);
        }
    }
}

}  // namespace
