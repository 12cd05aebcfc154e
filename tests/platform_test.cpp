/*
 * Checks the parts of the platform around the drawing: when a drawing stops to be shown, what the
 * window title says, how odd bytes are quoted, the random numbers, the screen calls and the
 * reading of replies. Most tests walk a table of cases, each row holding the input and the exact
 * result. The random and screen calls are free functions that act on the current session, so those
 * tests construct a platform::session first, even where its name is not used again. Replies are
 * read through a callback that hands over one byte at a time, or -1 at the end, so no real input
 * is needed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "platform/screen/reply.h"
#include "platform/screen/screen.h"
#include "platform/screen/text.h"
#include "platform/services/console.h"
#include "platform/services/graphics.h"
#include "platform/services/random.h"
#include "platform/session/pace.h"
#include "platform/session/session.h"
#include "platform/session/title.h"
#include "platform/system/quoted.h"

namespace {

// The pace's stops are multiples of the rate divided by 60, rounded and at least 1: 1000000000 /
// 60 gives 16666667, and 59 / 60 gives 1. A stop always lies after the iterations done and never
// past the total.
TEST(pace, stops_come_sixty_times_a_second_for_frames_or_both) {
    // clang-format off
    const struct {
        // Iterations a second; 0 in the rows that follow frames alone. With both set the nearer
        // stop wins: 600000 gives a grid of 10000, so from 16384 the pace's 20000 comes before the
        // frame at 22494.
        std::uint64_t rate;
        bool frames;
        // 64 bits wide, so the largest 32-bit total and the steps towards it are held without
        // wrapping.
        std::uint64_t done, total, stop;
    } cases[] = {
        {6000, false, 0, 1000, 100},          // 6000 a second: a stop every 100 iterations
        {6000, false, 150, 1000, 200},        // on the pace's own grid
        {6000, false, 950, 1000, 1000},       // never beyond the end
        {1, false, 0, 5, 1},                  // one a second: every iteration
        {59, false, 0, 100, 1},
        {1000000000, false, 0, 4294967295u, 16666667},
        // A recording's frames: up to 512 iterations at 1, 2, 4, ...
        {0, true, 0, 100, 1},
        {0, true, 1, 100, 2},
        {0, true, 3, 100, 4},
        {0, true, 300, 512, 512},
        // beyond, 11 frames for 1500 (its binary digits) from 256 on, each (1500 / 256)^(1/10)
        // = 1.1934 times the one before, rounded
        {0, true, 0, 1500, 256},
        {0, true, 256, 1500, 306},
        {0, true, 1000, 1500, 1053},
        {0, true, 1257, 1500, 1500},
        {0, true, 0, 32767, 256},  // 15 frames: 256, 362, 512, 724, 1024, ...
        {0, true, 512, 32767, 724},
        {0, true, 23170, 32767, 32767},
        {0, true, 4294967295u - 1, 4294967295u, 4294967295u},
        {600000, true, 16384, 100000, 20000},  // both: whichever comes first (frames 15491, 22494, 32662)
        {600000, true, 20000, 100000, 22494},
        {600000, true, 22494, 100000, 30000},
    };
    // clang-format on
    for (const auto& c : cases) {
        const platform::drawing_plan plan{c.rate, c.frames};
        EXPECT_TRUE(plan.in_parts());
        EXPECT_EQ(platform::next_drawing_stop(plan, c.done, c.total), c.stop)
            << c.rate << " " << c.frames << " " << c.done << " " << c.total;
    }
    // A plan left at its defaults has no stops to ask for, so the drawing is made in one go.
    EXPECT_FALSE(platform::drawing_plan{}.in_parts());
}

TEST(title, says_the_stage_the_share_drawn_and_the_last_note) {
    using platform::stage;
    // clang-format off
    const struct {
        stage now;
        // Empty when there is no share to tell, which leaves the bare program name while drawing.
        std::optional<unsigned> percent;
        // Changes only what the key is said to do once the drawing is done.
        bool again;
        std::string note, title;
        // This and the two fields below have defaults, so rows without a view can end at the
        // title. An empty view also silences the other two: neither "view complete" nor the held
        // text appears without it.
        std::string view = {};
        bool complete = false;
        // Needs both a view and complete set to be shown; it then stands between "view complete"
        // and the options.
        std::string held = {};
    } cases[] = {
        {stage::dialogue, std::nullopt, false, "", "fractal-tree"},
        {stage::drawing, std::nullopt, false, "", "fractal-tree"},  // a short drawing never says a share
        {stage::drawing, 42, false, "", "fractal-tree - 42% drawn"},
        {stage::waiting_for_key, std::nullopt, false, "", "fractal-tree - done: a key ends the run"},
        {stage::waiting_for_key, std::nullopt, true, "", "fractal-tree - done: a key starts the next one"},
        {stage::drawing, 7, false, "saved fractal-tree-003.png", "fractal-tree - 7% drawn - saved fractal-tree-003.png"},
        // A view: "view complete" once it is, before its options (which end the title).
        {stage::drawing, 7, false, "", "fractal-tree - 7% drawn - 2x: --view 0,0,1,1 --size 4x4", "2x: --view 0,0,1,1 --size 4x4"},
        {stage::waiting_for_key, std::nullopt, false, "saved a.png",
         "fractal-tree - done: a key ends the run - saved a.png - view complete - 2x: --view 0,0,1,1 --size 4x4",
         "2x: --view 0,0,1,1 --size 4x4", true},
        {stage::waiting_for_key, std::nullopt, false, "", "fractal-tree - done: a key ends the run", "", true},  // no view
        // What a complete view holds, after "view complete" and before its options; nothing of it
        // before it is complete.
        {stage::waiting_for_key, std::nullopt, false, "",
         "fractal-tree - done: a key ends the run - view complete - 36 of the run's points - 2x: --view 0,0,1,1 --size 4x4",
         "2x: --view 0,0,1,1 --size 4x4", true, "36 of the run's points"},
        {stage::drawing, 7, false, "", "fractal-tree - 7% drawn - 2x: --view 0,0,1,1 --size 4x4",
         "2x: --view 0,0,1,1 --size 4x4", false, "36 of the run's points"},
        {stage::waiting_for_key, std::nullopt, false, "", "fractal-tree - done: a key ends the run", "", true,
         "36 of the run's points"},  // no view
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(platform::title_text(c.now, c.percent, c.again, c.note, c.view, c.complete, c.held), c.title);
}

// The ending is added when there are fewer than 4 points a lit pixel: 39 in 10 is below 40 and
// gets it, 40 in 10 does not. No points at all is a case of its own, since 0 is not below 4 * 0,
// yet it gets the ending too.
TEST(title, counts_the_run_s_points_a_view_holds_and_offers_the_tree_itself_where_they_thin_out) {
    platform::picture_recipe points;
    points.replies = {14, 1000000};
    points.shown = platform::view{{0, 0, 1, 1}, 4, 4};
    platform::picture_recipe itself = points;
    itself.attractor = true;
    const std::string end = " - the run's points end here: A shows the tree itself";
    const struct {
        // A reference, so points and itself must outlive the table. The temporary made by the {}
        // row lives as long as the array, because brace initialisation of an aggregate extends it.
        const platform::picture_recipe& recipe;
        // The poster's row sits just under the limit: 16384 * 16384 lit pixels times 4 is
        // 1073741824, one more than its points.
        std::uint64_t points, lit;
        std::string words;
    } cases[] = {
        {points, 0, 0, "0 of the run's points" + end},  // none
        {points, 1, 1, "1 of the run's points" + end},
        {points, 39, 10, "39 of the run's points" + end},  // fewer than 4 a lit pixel
        {points, 40, 10, "40 of the run's points"},        // 4 a lit pixel
        {points, 999, 1, "999 of the run's points"},
        {points, 1000, 250, "1,000 of the run's points"},
        {points, 1234567, 4000, "1,234,567 of the run's points"},
        {points, 1073741823, 16384u * 16384u, "1,073,741,823 of the run's points" + end},  // a poster's
        {points, 4294967295u, 640 * 480, "4,294,967,295 of the run's points"},
        {itself, 0, 0, ""},  // the tree itself is drawn from no points: it says no count
        {itself, 1234567, 4000, ""},
        {{}, 1234567, 4000, ""},  // the screen: no view
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::points_held_text(c.recipe, c.points, c.lit), c.words) << c.points << " in " << c.lit;
}

TEST(title, gives_a_view_as_the_whole_command_that_draws_it_again_replies_and_all) {
    platform::picture_recipe plain;
    plain.replies = {14, 1000000};
    plain.shown = platform::view{{0, 0, 1, 1}, 4, 4};
    platform::picture_recipe shaded = plain;
    // A negative reply has to survive the shell: the format comes first in the command, so printf
    // takes -3 as data and not as an option.
    shaded.replies = {-3, 20};
    // In the order gamma, brightness, oversample, as the options in the expected command show.
    shaded.shaded = platform::shading{3, 1.5, 3};
    platform::picture_recipe itself = plain;
    itself.attractor = true;
    // Copied from the shaded recipe, so its optional shading is already filled when the next line
    // writes through it, and only --hue-by maps is new in the command.
    platform::picture_recipe hued = shaded;
    hued.shaded->hue_by_maps = true;
    const struct {
        const platform::picture_recipe& recipe;
        std::string command;
        std::string words;  // before the magnification
    } cases[] = {
        {plain, "printf '%s\\n' 14 1000000 | fractal-tree --headless --view 0,0,1,1 --size 4x4", ""},
        {shaded,
         "printf '%s\\n' -3 20 | fractal-tree --headless --view 0,0,1,1 --size 4x4 --shade --gamma 3 "
         "--brightness 1.5 --oversample 3",
         ""},
        {itself, "printf '%s\\n' 14 1000000 | fractal-tree --headless --view 0,0,1,1 --size 4x4 --attractor",
         "the tree itself, "},
        {hued,
         "printf '%s\\n' -3 20 | fractal-tree --headless --view 0,0,1,1 --size 4x4 --shade --gamma 3 "
         "--brightness 1.5 --oversample 3 --hue-by maps",
         ""},
    };
    for (const auto& c : cases) {
        const std::string title = platform::view_title(c.recipe);
        // The command starts after the magnification's "x: ". The magnification's own value is
        // left out of the comparison.
        const auto after = title.find("x: ");
        // Must stop here when nothing is found: npos + 3 wraps round to 2, and the next line would
        // compare the wrong part of the title.
        ASSERT_NE(after, std::string::npos) << title;
        EXPECT_EQ(title.substr(after + 3), c.command);
        EXPECT_EQ(title.substr(0, c.words.size()), c.words) << title;
        // Needed beside the check above, which passes for any title when words is empty. This one
        // makes sure the phrase is absent from those rows.
        EXPECT_EQ(title.find("the tree itself") != std::string::npos, !c.words.empty()) << title;
    }
    EXPECT_EQ(platform::view_title({}), "");  // the screen: no view
}

// Bytes without a short escape become a backslash and three octal digits, so a digit that follows
// stays apart: \2332J reads as byte 0x9b and then 2J. A character that must not be shown is
// escaped whole, byte by byte: U+2028 gives \342\200\250.
TEST(quoted, shows_every_byte_that_is_not_printable_text_as_an_escape) {
    // clang-format off
    const struct {
        // Two inputs are spelled with care. The one with a zero byte gives its length, 8, or the
        // string would end at the zero. "\x9b" and "2J" are separate literals because a hex escape
        // takes in each hex digit after it, and 2 is one.
        std::string text, quoted;
        bool plain;  // shown as it is, without quotes
    } cases[] = {
        {"tree.png", "'tree.png'", true},
        {"/home/me/bäume-€ 𝄞.png", "'/home/me/bäume-€ 𝄞.png'", true},
        {"x\033]0;pwned\a.png", "'x\\033]0;pwned\\a.png'", false},
        {"a\nb\tc\rd", "'a\\nb\\tc\\rd'", false},
#if defined(_WIN32)
        {"C:\\Users\\me\\tree.png", "'C:\\Users\\me\\tree.png'", true},  // a backslash separates folders
#else
        {"it's a\\b", "'it\\'s a\\\\b'", false},
#endif
        {std::string("nul\0byte", 8), "'nul\\000byte'", false},
        {"del\x7f", "'del\\177'", false},
        {"c1 \xc2\x9b""2J", "'c1 \\302\\2332J'", false},  // U+009B, a one-byte CSI to some terminals
        {"latin-1 \xe9t\xe9", "'latin-1 \\351t\\351'", false},  // not UTF-8
        {"overlong \xc0\xaf", "'overlong \\300\\257'", false},
        {"cut \xe2\x82", "'cut \\342\\202'", false},
        {"surrogate \xed\xa0\x80", "'surrogate \\355\\240\\200'", false},
        {"line\xe2\x80\xa8sep", "'line\\342\\200\\250sep'", false},  // U+2028, a line break to some
        {"para\xe2\x80\xa9sep", "'para\\342\\200\\251sep'", false},  // U+2029
        {"evil\xe2\x80\xaegnp.exe", "'evil\\342\\200\\256gnp.exe'", false},  // right-to-left override
        {"\xe2\x81\xa6iso\xe2\x81\xa9", "'\\342\\201\\246iso\\342\\201\\251'", false},  // an isolate and its end
        {"mark\xe2\x80\x8f", "'mark\\342\\200\\217'", false},  // right-to-left mark
        {"\xd8\x9c", "'\\330\\234'", false},  // arabic letter mark
        {"zero\xe2\x80\x8bwidth", "'zero\xe2\x80\x8bwidth'", true},  // U+200B moves nothing
        {"", "''", true},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(platform::quoted(c.text), c.quoted);
        // The unquoted form is used only when nothing had to be escaped; otherwise shown gives the
        // same text as quoted, so an escaped name is always marked by its quotes.
        EXPECT_EQ(platform::shown(c.text), c.plain ? c.text : c.quoted);
    }
}

TEST(rand, gives_the_library_sequence_from_state_one) {
    // Supplies the generator state that platform::rand steps; a new session starts it at the state
    // this sequence belongs to.
    platform::session run;
    for (int expected : {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464})
        EXPECT_EQ(platform::rand(), expected);
}

TEST(rand, jumping_ahead_matches_stepping) {
    for (std::uint32_t start : {1u, 12345u, 0xFFFFFFFFu}) {
        std::uint32_t stepped = start;
        for (std::uint64_t distance = 0; distance <= 5000; ++distance) {
            // Compared before the step, so distance 0 must give the start back unchanged. ASSERT
            // stops at the first wrong distance instead of reporting thousands.
            ASSERT_EQ(platform::rand_state_after(start, distance), stepped) << distance;
            stepped = platform::next_rand_state(stepped);
        }
    }
    // The period is 2^32, and jumps add up.
    EXPECT_EQ(platform::rand_state_after(7, std::uint64_t{1} << 32), 7u);
    // Two jumps in a row equal one of their sum, 1111111110, which still fits in an int.
    EXPECT_EQ(platform::rand_state_after(platform::rand_state_after(1, 123456789), 987654321),
              platform::rand_state_after(1, 123456789 + 987654321));
}

// The text cells (8 x 14 pixels) of the screen that hold a lit pixel, as (row, column).
std::set<std::pair<int, int>> lit_cells(const platform::screen_pixels& screen) {
    // A set, so a cell with many lit pixels is held once. Whole division finds the cell: pixel
    // column 639, row 349 is in row 24, column 79.
    std::set<std::pair<int, int>> cells;
    for (int row = 0; row < platform::screen_height; ++row)
        for (int column = 0; column < platform::screen_width; ++column)
            if (platform::screen_at(screen, column, row)) cells.insert({row / 14, column / 8});
    return cells;
}

// Runs both ways of clearing through the same steps: fill the screen, move the cursor, clear, then
// print one letter to see where the cursor is.
TEST(display, video_mode_and_clear_leave_an_empty_screen_with_the_cursor_home) {
    // A backend that shows the screen: the dialogue is drawn on it.
    platform::session run(std::make_unique<platform::backend>());
    platform::screen_pixels nines;
    nines.fill(9);
    const std::set<std::pair<int, int>> top_left{{0, 0}};
    for (const bool by_mode : {true, false}) {
        // Filled again on each pass, so the second way of clearing has something to clear as well.
        platform::put_screen(nines);
        // Takes the cursor off the top left corner; without this the X below would land there even
        // if clearing left the cursor alone.
        platform::printf("\n\n   a few words");
        if (by_mode)
            EXPECT_EQ(platform::_setvideomode(16), 25);
        else
            platform::_clearscreen(0);
        EXPECT_EQ(run.screen(), platform::screen_pixels{});
        // The only thing printed after clearing, so the one lit cell shows the cursor's position.
        platform::printf("X");
        EXPECT_EQ(lit_cells(run.screen()), top_left) << (by_mode ? "_setvideomode" : "_clearscreen");
    }
    // A mode this platform does not have changes nothing.
    platform::put_screen(nines);
    // 0 is the answer for a refused mode, where mode 16 answers 25, its rows of text (350 / 14).
    EXPECT_EQ(platform::_setvideomode(3), 0);
    EXPECT_EQ(run.screen(), nines);
}

TEST(display, setcolor_clamps_to_fifteen_with_negative_numbers_read_as_unsigned) {
    platform::session run;
    // clang-format off
    const struct {
        // 64 bits wide, so -1 and 4294967295 are different inputs here, though both end at 15.
        // Read as unsigned, -16 is a huge number and clamps to 15, not to 0.
        std::int64_t n;
        short colour;
    } cases[] = {{0, 0}, {1, 1}, {15, 15}, {16, 15}, {255, 15}, {-1, 15}, {-16, 15}, {4294967295, 15}};
    for (const auto& c : cases) {
        platform::_setcolor(c.n);
        EXPECT_EQ(platform::_getcolor(), c.colour) << c.n;
    }
}

TEST(display, setpixel_ignores_positions_off_the_screen) {
    platform::session run;
    platform::_setvideomode(16);
    // Any colour but 0 will do: a stray pixel in colour 0 would leave the screen looking empty and
    // the check below would miss it.
    platform::_setcolor(3);
    // One position just past each of the four edges, then one beyond two edges at once.
    for (auto [column, row] : {std::pair{-1, 0}, {640, 0}, {0, -1}, {0, 350}, {-5, 400}}) platform::_setpixel(column, row);
    EXPECT_EQ(run.screen(), platform::screen_pixels{});
    // The last column and row, then the first: the opposite corners show that the bounds don't cut
    // off valid pixels.
    platform::_setpixel(639, 349);
    platform::_setpixel(0, 0);
    EXPECT_EQ(platform::screen_at(run.screen(), 639, 349), 3);
    EXPECT_EQ(platform::screen_at(run.screen(), 0, 0), 3);
}

TEST(display, each_session_has_its_own_screen_generator_and_colour) {
    platform::session outer;
    platform::_setcolor(4);
    platform::_setpixel(1, 1);
    // Uses up the outer session's first number, 41, so its state differs from a fresh one when the
    // inner session starts.
    platform::rand();
    {
        // Becomes the current session for as long as this block lasts; the free functions then act
        // on it and leave the outer one's state untouched.
        platform::session inner;
        EXPECT_EQ(platform::_getcolor(), 15);
        EXPECT_EQ(platform::rand(), 41);  // from the first state again
        EXPECT_EQ(inner.screen(), platform::screen_pixels{});
    }
    // With the inner session destroyed the calls reach the outer one again, whose colour,
    // generator and screen are as they were left.
    EXPECT_EQ(platform::_getcolor(), 4);
    EXPECT_EQ(platform::rand(), 18467);  // the outer run's second number
    EXPECT_EQ(platform::screen_at(outer.screen(), 1, 1), 4);
}

// Reads two replies from `input` as the dialogue does.
std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> two_replies(const std::string& input) {
    // Held outside the reader and captured by reference, so the second read goes on from where the
    // first one stopped.
    std::size_t position = 0;
    // The cast keeps a byte of 0xFF at 255; as a plain char it could turn into -1 and pass for the
    // end of the input.
    platform::reply_reader reader([&] { return position < input.size() ? static_cast<unsigned char>(input[position++]) : -1; });
    auto first = reader.read_number();
    auto second = reader.read_number();
    return {first, second};
}

// A failed read drops the rest of its line: in "- 5\n6\n" the 5 goes with the lone sign and the
// next read finds 6. In "-\n5\n" the line ends right after the sign, so 5 is still there. Numbers
// too large stop at 4294967295 with their sign kept, however many digits follow, and those digits
// are used up too.
TEST(replies, are_read_like_percent_d) {
    using std::nullopt;
    const struct {
        std::string input;
        std::optional<std::int64_t> first, second;
    } cases[] = {
        {"5\n2000\n", 5, 2000},
        {"5 2000\n", 5, 2000},
        {" \t\n\r\n  7\n\n\n  8", 7, 8},
        {"+12\n-3\n", 12, -3},
        {"007\n-0\n", 7, 0},
        {"abc\n9\n", nullopt, 9},           // not a number: the rest of its line goes with it
        {"-\n5\n", nullopt, 5},             // a sign alone is not a number
        {"- 5\n6\n", nullopt, 6},
        {"12abc\n9\n", 12, nullopt},        // stops at the letter, which the next read then rejects
        {"3x4\n", 3, nullopt},
        {"4294967295 4294967296\n", 4294967295, 4294967295},
        {"-4294967295 -99999999999999999999999\n", -4294967295, -4294967295},
        {std::string(100000, '9') + " 1\n", 4294967295, 1},
        {"", nullopt, nullopt},
        {"14", 14, nullopt},                // input ends after the colour
        {"\n\n\n", nullopt, nullopt},
    };
    // clang-format on
    for (const auto& c : cases) {
        const auto [first, second] = two_replies(c.input);
        // Only the first 40 characters are printed, because one input is 100000 digits long.
        EXPECT_EQ(first, c.first) << '"' << c.input.substr(0, 40) << '"';
        EXPECT_EQ(second, c.second) << '"' << c.input.substr(0, 40) << '"';
    }
}

TEST(replies, leave_the_byte_they_stopped_at_for_the_key) {
    const std::string input = "15\n-1\nq";
    std::size_t position = 0;
    platform::reply_reader reader([&] { return position < input.size() ? input[position++] : -1; });
    EXPECT_EQ(reader.read_number(), 15);
    EXPECT_EQ(reader.read_number(), -1);
    // The second number ended at the newline after -1, which the reader had to take to know the
    // digits were over. It is handed out once.
    EXPECT_EQ(reader.take_pending(), '\n');
    // -1 means here that no byte is held back, not that the input has ended: the q has not been
    // asked for yet, so ended() is still false below.
    EXPECT_EQ(reader.take_pending(), -1);
    EXPECT_FALSE(reader.ended());
}

TEST(replies, stop_asking_once_the_input_has_ended) {
    // Counts the calls to the source, which is the only way to see that the second read didn't
    // reach it.
    int asked = 0;
    platform::reply_reader reader([&] {
        ++asked;
        return -1;
    });
    EXPECT_EQ(reader.read_number(), std::nullopt);
    // Answered from the remembered end. On a terminal, asking once more would wait for the user
    // again.
    EXPECT_EQ(reader.read_number(), std::nullopt);
    EXPECT_TRUE(reader.ended());
    EXPECT_EQ(asked, 1);
}

}  // namespace
