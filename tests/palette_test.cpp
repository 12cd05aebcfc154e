// The palettes a shaded view's tone picks from: the named ones, map and gradient files read
// from their text, and the tone table through a palette.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/view/palette_files.h"
#include "platform/view/palettes.h"
#include "platform/view/shading.h"

namespace {

using colour = std::array<std::uint8_t, 3>;

// Takes 0xRRGGBB apart: 0xfde725 becomes {253, 231, 37}. The shift binds tighter than the &, so
// the middle term is (rgb >> 8) & 255.
colour of(std::uint32_t rgb) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8 & 255),
            static_cast<std::uint8_t>(rgb & 255)};
}

// Relative luminance, in sRGB's own weights on the encoded levels: enough to order a ramp.
double luma(const colour& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; }

TEST(palettes, each_name_is_a_ramp_from_its_first_colour_to_its_last_growing_brighter) {
    // clang-format off
    const struct {
        const char* name;
        std::uint32_t first, last;
    } cases[] = {
        {"magma", 0x000004, 0xfcfdbf},    // black to pale yellow through purple
        {"inferno", 0x000004, 0xfcffa4},
        {"plasma", 0x0d0887, 0xf0f921},   // deep blue to yellow
        {"viridis", 0x440154, 0xfde725},  // purple to yellow through green
        {"fire", 0x000000, 0xffffff},
        {"ice", 0x000000, 0xffffff},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto palette = platform::named_palette(c.name);
        ASSERT_TRUE(palette);
        EXPECT_TRUE(platform::is_palette_name(c.name));
        // A second lookup of the same name has to compare equal to the first; a palette built
        // afresh for each call would fail here.
        EXPECT_EQ(palette, platform::named_palette(c.name)) << "made again";
        EXPECT_EQ(palette->name, c.name);
        EXPECT_FALSE(palette->from_file);
        EXPECT_EQ(palette->entries.front(), of(c.first));
        EXPECT_EQ(palette->entries.back(), of(c.last));
        // Brightness is compared eight entries apart, 8 with 0, then 16 with 8 and so on. Levels
        // are whole numbers, so close neighbours may tie or dip by rounding, and a strict test of
        // each pair would fail on a good ramp.
        for (std::size_t entry = 8; entry < palette->entries.size(); entry += 8)
            EXPECT_GT(luma(palette->entries[entry]), luma(palette->entries[entry - 8])) << entry;
    }
    // "colour" is a valid name without a table, so a name that passes is_palette_name can still
    // give a null palette; a caller has to check both.
    EXPECT_FALSE(platform::named_palette("colour")) << "the run's colour is no table";
    EXPECT_TRUE(platform::is_palette_name("colour"));
    EXPECT_FALSE(platform::is_palette_name("magenta"));
}

TEST(palettes, magma_is_dark_purple_at_its_dim_end_and_pale_yellow_at_its_bright_end) {
    const auto magma = platform::named_palette("magma");
    ASSERT_TRUE(magma);
    // Near the ends and not at them: entry 0 is 0x000004, too close to black to show a hue.
    const colour dim = magma->entries[20], bright = magma->entries[250];
    EXPECT_GT(dim[2], dim[1]);  // blue over green, red over green: purple
    EXPECT_GT(dim[0], dim[1]);
    EXPECT_LT(luma(dim), 40);
    EXPECT_GT(bright[0], 240);  // red and green full, blue less: pale yellow
    EXPECT_GT(bright[1], 235);
    // The levels are promoted to int before the subtraction, so it can't wrap. The last entry,
    // 0xfcfdbf, shows the margin: blue 191 against green 253.
    EXPECT_LT(bright[2], bright[1] - 40);
}

TEST(palette_files, a_map_of_fewer_colours_is_stretched_and_a_gradient_is_placed_by_its_indices) {
    // clang-format off
    const struct {
        bool gradient;
        std::string text;
        // Entry 51 is 51 / 255 = 0.2 of the way, so red 255 to 0 gives 204 there and blue 0 to 255
        // gives 51. In a gradient, indices 0 to 399 span the entries, so entry 51 is index 79.8:
        // before index=100 it keeps that entry's colour. Of two gradients in one file the first is
        // used, and the second's color=255 shows nowhere.
        colour first, middle, last;  // entries 0, 51 (a fifth) and 255
    } cases[] = {
        {false, "255 0 0\n0 0 255\n", {255, 0, 0}, {204, 0, 51}, {0, 0, 255}},
        {false, "  10 20 30   the only one\n", {10, 20, 30}, {10, 20, 30}, {10, 20, 30}},
        {false, "0 0 0 black\r\n\r\n100 100 100\t; grey\r\n", {0, 0, 0}, {20, 20, 20}, {100, 100, 100}},
        // Saved as UTF-8 with its byte order mark.
        {false, "\xEF\xBB\xBF" "0 0 0\n255 255 255\n", {0, 0, 0}, {51, 51, 51}, {255, 255, 255}},
        // Blue * 65536 + green * 256 + red; before the first entry, its colour.
        {true, "tree {\ngradient:\n title=\"x\" smooth=no\n index=100 color=255\n index=399 color=16711680\n}\n",
         {255, 0, 0}, {255, 0, 0}, {0, 0, 255}},
        {true, "a {\n index=0 color=0\n index=399 color=65280\n}\nb {\n index=0 color=255\n}\n",
         {0, 0, 0}, {0, 51, 0}, {0, 255, 0}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const platform::palette_read read =
            c.gradient ? platform::palette_of_gradient(c.text, "given") : platform::palette_of_map(c.text, "given");
        // ASSERT leaves the whole test when the palette is null, since the checks below
        // dereference it.
        ASSERT_TRUE(read.palette) << read.why;
        EXPECT_EQ(read.palette->name, "given");
        EXPECT_TRUE(read.palette->from_file);
        EXPECT_EQ(read.palette->entries[0], c.first);
        EXPECT_EQ(read.palette->entries[51], c.middle);
        EXPECT_EQ(read.palette->entries[255], c.last);
    }
}

TEST(palette_files, a_file_of_another_shape_is_refused_at_its_line) {
    std::string too_many;
    for (int line = 0; line < 257; ++line) too_many += "1 2 3\n";
    // clang-format off
    const struct {
        bool gradient;
        std::string text;
        // Counted from 1, blank and heading lines included; 0 when no single line is at fault, as
        // in a file without a colour.
        int line;
        // A piece of the message, looked for anywhere in it. It tells the refusals apart: 256 is a
        // number out of range, while -3 and 3x don't count as numbers at all.
        const char* said;
    } cases[] = {
        {false, "", 0, "holds no colours"},
        {false, "\n  \n", 0, "holds no colours"},
        {false, "1 2 3\n4 5\n", 2, "not '4 5'"},
        {false, "1 2 3\n0 256 0\n", 2, "from 0 to 255"},
        {false, "red green blue\n", 1, "three numbers"},
        {false, "1 2 -3\n", 1, "three numbers"},
        {false, "1 2 3x\n", 1, "three numbers"},
        {false, too_many, 257, "more than 256 colours"},
        {true, "", 0, "holds no gradient entries"},
        {true, "tree {\ngradient:\n title=\"x\"\n}\n", 0, "holds no gradient entries"},
        {true, "tree {\n index=0 color=255\n index=400 color=0\n}\n", 3, "index=N (0-399)"},
        {true, "tree {\n index=5\n}\n", 2, "color=N"},
        {true, "tree {\n index=5 color=16777216\n}\n", 2, "color=N"},
        {true, "tree {\n index=five color=1\n}\n", 2, "not 'index=five color=1'"},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Cut short because the text of 257 lines would otherwise be printed whole with a failure.
        SCOPED_TRACE(c.text.substr(0, 60));
        const platform::palette_read read =
            c.gradient ? platform::palette_of_gradient(c.text, "given") : platform::palette_of_map(c.text, "given");
        // A refusal gives no palette at all, not the colours read before the bad line.
        EXPECT_FALSE(read.palette);
        EXPECT_EQ(read.line, c.line);
        EXPECT_NE(read.why.find(c.said), std::string::npos) << read.why;
    }
}

// The ending is matched in either case and needs its dot: a file called just "ugr" is not a
// gradient.
TEST(palette_files, a_gradient_file_is_known_by_its_ending) {
    EXPECT_TRUE(platform::names_gradient_file("trees.ugr"));
    EXPECT_TRUE(platform::names_gradient_file("/a/TREES.UGR"));
    EXPECT_FALSE(platform::names_gradient_file("trees.map"));
    EXPECT_FALSE(platform::names_gradient_file("ugr"));
}

TEST(palette_tone, a_palette_of_greys_tones_as_the_runs_white_and_no_points_stay_black) {
    platform::tone_palette greys, bright;
    for (int entry = 0; entry < platform::palette_entries; ++entry) {
        const auto level = static_cast<std::uint8_t>(entry);
        // Entry n is the grey of level n, so looking a tone up in this palette changes nothing and
        // the table must equal the one made for white.
        greys.entries[static_cast<std::size_t>(entry)] = {level, level, level};
        // White even at entry 0, so the black expected below can't come from the palette; it has
        // to come from the rule for no points.
        bright.entries[static_cast<std::size_t>(entry)] = {255, 255, 255};
    }
    for (const double gamma : {1.0, 2.2, 4.0, 10.0}) {
        SCOPED_TRACE(gamma);
        const platform::tone_table toned = platform::make_tone_table(greys, gamma),
                                   white = platform::make_tone_table(colour{255, 255, 255}, gamma);
        EXPECT_EQ(toned.encoded, white.encoded);
        const platform::tone_table lit = platform::make_tone_table(bright, gamma);
        for (std::size_t channel = 0; channel < 3; ++channel) {
            // Index 0 stays black in a palette without any black, while index 1 already takes the
            // palette's full white, at each gamma tried.
            EXPECT_EQ(lit.encoded[channel][0], 0);
            EXPECT_EQ(lit.encoded[channel][1], 255);
        }
    }
}

}  // namespace
