// The start-up's tables: the options, as the parser, --help and the backends read them; and a
// picture's own options and replies, as --from takes them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/output/png.h"
#include "startup/backends.h"
#include "startup/from_picture.h"
#include "startup/option_table.h"
#include "startup/options.h"
#include "tests/scratch_folder.h"

namespace {

// Ties the table's backend columns to the backend table, which is kept separately: a misspelt name
// in either column shows here by option and name.
TEST(option_table, names_only_backends_the_backend_table_has) {
    for (const startup::option_spec& option : startup::option_table()) {
        // Either column may be null, for an option that is tied to no backend, so only the names
        // present are looked up.
        for (const char* backend : {option.belongs_to, option.picks}) {
            if (backend) {
                EXPECT_TRUE(startup::knows_backend(backend)) << option.name << ": " << backend;
            }
        }
        // An option may belong to a backend or pick one, not both; with neither it passes as well.
        EXPECT_FALSE(option.belongs_to && option.picks) << option.name;
        // The two must agree both ways: an option that takes no value has a null value_name, and
        // one that takes a value has a name for it.
        EXPECT_EQ(option.kind == startup::value_kind::none, option.value_name == nullptr) << option.name;
    }
}

// One forward walk through the help text checks presence and order together, and a second look
// from each hit finds duplicates.
TEST(option_table, help_lists_each_option_once_in_its_order_within_80_columns) {
    const std::string help = startup::usage();
    std::size_t after = 0;
    for (const startup::option_spec& option : startup::option_table()) {
        // Rebuilds the start of a help line: two spaces, the alias and a comma where there is one,
        // then the name. A change to that layout in usage() has to be made here too.
        const std::string listed =
            std::string("  ") + (option.alias ? std::string(option.alias) + ", " : "") + option.name;
        // The newline before and the space after pin the match to a whole entry: without the
        // space, --save would also be found in the line of --save-scale.
        const std::size_t at = help.find("\n" + listed + " ", after);
        ASSERT_NE(at, std::string::npos) << option.name;
        EXPECT_EQ(help.find("\n" + listed + " ", at + 1), std::string::npos) << option.name << " twice";
        // The next search starts past this entry's newline, so an option listed earlier than its
        // place in the table is not found and the assertion above fails.
        after = at + 1;
    }
    std::istringstream lines(help);
    // The length is counted in bytes, which equals columns only while the help is plain ASCII.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(option_table, values_reach_the_run_by_the_tables_identifiers_as_given) {
    using platform::option_id;
    // Mixes both spellings of a value, joined by an equals sign and as the next argument, since
    // both must end in the same store.
    const auto parsed = startup::parse_options({"--scale=3", "--fullscreen", "--rate", "250", "--save", "t.png"});
    ASSERT_EQ(parsed.what, startup::parsed_options::action::run) << parsed.error;
    const platform::option_values& given = parsed.chosen.given;
    EXPECT_EQ(given.number(option_id::scale), 3u);
    EXPECT_TRUE(given.given(option_id::fullscreen));
    EXPECT_EQ(given.number(option_id::rate), 250u);
    EXPECT_EQ(given.text(option_id::save).value_or(""), "t.png");
    // An option left out is not given, and its number reads as 0 rather than failing; given() is
    // what tells the two apart.
    EXPECT_FALSE(given.given(option_id::again));
    EXPECT_EQ(given.number(option_id::save_scale), 0u);
    // None of these options picks a backend, so the name stays empty.
    EXPECT_TRUE(parsed.chosen.backend.empty());

    const auto terminal =
        startup::parse_options({"--terminal", "--terminal-size", "80x24", "--terminal-graphics=kitty"});
    ASSERT_EQ(terminal.what, startup::parsed_options::action::run) << terminal.error;
    EXPECT_EQ(terminal.chosen.backend, "terminal");
    // The option that picked the backend is kept beside the backend's name, dashes included.
    EXPECT_EQ(terminal.chosen.backend_option, "--terminal");
    EXPECT_EQ(terminal.chosen.given.size(option_id::terminal_size), (std::pair{80, 24}));
    EXPECT_EQ(terminal.chosen.given.text(option_id::terminal_graphics).value_or(""), "kitty");
}

// Lets a row be found by using its identifier as an index, so a new identifier needs its row at
// the same position.
TEST(option_table, every_identifier_has_one_row) {
    // The identifiers run from headless to version, in the table's order.
    const auto table = startup::option_table();
    // Asserted before the loop, since version must be the last identifier for the count to be its
    // value plus one.
    ASSERT_EQ(table.size(), static_cast<std::size_t>(platform::option_id::version) + 1);
    for (std::size_t row = 0; row < table.size(); ++row) {
        EXPECT_EQ(static_cast<std::size_t>(table[row].id), row) << table[row].name;
        // Compares addresses, not contents: option_row must return the table's own row, not an
        // equal copy.
        EXPECT_EQ(&startup::option_row(table[row].id), &table[row]) << table[row].name;
    }
}

// A picture whose Command is `command`, in a scratch folder.
class from_picture : public ::testing::Test {
protected:
    // Writes a PNG without pixels of its own, since these tests read only the Command stored in
    // it, and returns the file's path.
    std::string picture(const std::string& name, const std::string& command) const {
        platform::png_words words;
        words.command = command;
        const std::vector<std::uint8_t> bytes = platform::encode_png(platform::screen_pixels{}, 0, words);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is handed out.
        std::ofstream(scratch / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return scratch / name;
    }
    scratch_folder scratch{"from-picture"};
};

using words = std::vector<std::string>;

TEST_F(from_picture, options_beside_it_replace_the_pictures_own_and_the_whole_is_checked_once) {
    // The doubled backslash leaves a backslash and an n in the Command, as a shell user would type
    // them for printf, not a line break.
    const std::string shaded =
        picture("shaded.png", "printf '10\\n5000\\n' | fractal-tree --headless --view -0.006,0.3815,0.006,0.3905 "
                              "--size 800x600 --shade --gamma 4 --brightness 1 --oversample 2 --save shaded.png");
    // Has a view but no --shade, so a --gamma given beside it has nothing to rest on.
    const std::string plain =
        picture("plain.png",
                "printf '3\\n5000\\n' | fractal-tree --headless --view -0.5,0,0.5,0.75 --size 80x60 --save plain.png");
    const std::string screen = picture(
        "screen.png", "printf '3\\n5000\\n' | fractal-tree --headless --look crt --save-scale 2 --save screen.png");
    // Wrong in itself, a size without a view, to show that the stored Command is checked before
    // the given options are merged in.
    const std::string lone_size =
        picture("lone size.png", "printf '3\\n5000\\n' | fractal-tree --headless --size 80x60 --save x.png");
    const std::string shade_tail = "--shade --gamma 4 --brightness 1 --oversample 2";
    // clang-format off
    const struct {
        std::string file;
        words given;
        // The picture's options that were not replaced, in their own order, then the given ones as
        // they were spelt. The picture's --headless and --save are dropped even when no other
        // --save is given.
        words arguments;    // the run's, where it is taken
        // Empty marks a row that must start; the default lets those rows leave it out.
        std::string error = {};  // otherwise, what is said
    } cases[] = {
        // A view given keeps the picture's size and shade; a gamma given, its shade and the rest.
        {shaded, {"--view", "-0.1,0,0.1,0.2", "--save", "r.png"},
         {"--size", "800x600", "--shade", "--gamma", "4", "--brightness", "1", "--oversample", "2", "--view", "-0.1,0,0.1,0.2", "--save", "r.png"}},
        {shaded, {"--shade", "--gamma=2"},
         {"--view", "-0.006,0.3815,0.006,0.3905", "--size", "800x600", "--brightness", "1", "--oversample", "2", "--shade", "--gamma=2"}},
        {plain, {"--shade", "--size", "8000x6000"}, {"--view", "-0.5,0,0.5,0.75", "--shade", "--size", "8000x6000"}},
        {screen, {"--look", "sharp", "--", }, {"--save-scale", "2", "--look", "sharp", "--"}},
        // Said as the options given, not as the picture's.
        {plain, {"--gamma", "2"}, {}, "option '--gamma' needs '--shade' too"},
        {screen, {"--size", "64x48"}, {}, "option '--size' needs '--view' too"},
        {shaded, {"--gamma", "20"}, {}, "option '--gamma' needs a number from 1 to 10, not '20'"},
        {shaded, {"--rate", "5", "--rate", "6"}, {}, "option '--rate' given twice"},
        // The picture's own that the options given make wrong is named as the picture's.
        {shaded, {"--size", "16384x12288", "--save", "r.png"}, {},
         "option '--oversample' makes 32768x24576 samples of a 16384x12288 view, more than 16384x16384: ask for fewer "
         "('--oversample' is the picture's own, from its Command)"},
        // The picture's options are checked as a whole first: a view given does not mend them.
        {lone_size, {"--view", "0,0,1,1"}, {}, "its Command: option '--size' needs '--view' too"},
    };
    // clang-format on
    for (const auto& c : cases) {
        words arguments = {"--from", c.file};
        arguments.insert(arguments.end(), c.given.begin(), c.given.end());
        const auto started = startup::from_picture(arguments);
        if (!c.error.empty()) {
            ASSERT_TRUE(std::holds_alternative<std::string>(started)) << c.file << " " << c.error;
            const std::string& said = std::get<std::string>(started);
            // Compares only the end, so words may stand before the expected text. The min keeps
            // the subtraction from wrapping when the message is the shorter one; it is then
            // compared whole and fails.
            EXPECT_EQ(said.substr(said.size() - std::min(said.size(), c.error.size())), c.error) << said;
            // The comparison of the end would miss a wrong mention of the Command earlier in the
            // message, so its presence must match the expected text's, both ways.
            EXPECT_EQ(said.find("its Command") != std::string::npos, c.error.find("its Command") != std::string::npos)
                << said;
            continue;
        }
        // The streamed std::get runs only when the assertion fails; evaluated on success, it would
        // throw, as the variant then holds a picture_start.
        ASSERT_TRUE(std::holds_alternative<startup::picture_start>(started)) << std::get<std::string>(started);
        EXPECT_EQ(std::get<startup::picture_start>(started).arguments, c.arguments) << c.file;
    }
}

// The replies come from the Command's printf and are handed on as typed-ahead input with real line
// breaks, at most two of them.
TEST_F(from_picture, types_two_replies_ahead_and_nothing_more) {
    std::string many;
    for (int n = 0; n < 150; ++n) many += std::to_string(n + 1) + "\\n";
    // clang-format off
    const struct {
        // typed is escaped, as it stands in the Command; ahead is what the program would read.
        std::string typed, ahead;
    } cases[] = {
        {"10\\n5000\\n", "10\n5000\n"},
        {"10\\n5000\\n7\\n", "10\n5000\n"},  // the third is no closing key
        {many, "1\n2\n"},                         // nor, with --again, the next pictures' replies
        {"-1\\n", "-1\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        const std::string file =
            picture("replies.png", "printf '" + c.typed + "' | fractal-tree --headless --save replies.png");
        // --again is given for every row, so the limit of two is shown to hold even for a run that
        // asks for more replies.
        const auto started = startup::from_picture({"--from", file, "--again"});
        ASSERT_TRUE(std::holds_alternative<startup::picture_start>(started)) << std::get<std::string>(started);
        EXPECT_EQ(std::get<startup::picture_start>(started).typed_ahead, c.ahead) << c.typed;
    }
}

TEST_F(from_picture, is_taken_once_and_gives_way_to_help_and_version) {
    const std::string file = picture("once.png", "printf '10\\n5000\\n' | fractal-tree --headless --save once.png");
    // Gives an empty string when the start succeeds, so a missing error fails the comparison
    // instead of throwing.
    const auto said = [](const words& arguments) {
        const auto started = startup::from_picture(arguments);
        return std::holds_alternative<std::string>(started) ? std::get<std::string>(started) : std::string();
    };
    EXPECT_EQ(said({"--from", file, "--from", file}), "option '--from' given twice");
    // The repeat is also caught when the two are spelt differently and another option stands
    // between them.
    EXPECT_EQ(said({"--from=" + file, "--headless", "--from", file}), "option '--from' given twice");
    // As --help wins over a bad value after it, it wins over a picture that is not there.
    for (const words& asked : {words{"--help", "--from", "missing.png"}, words{"--from", "missing.png", "-h"},
                               words{"--version", "--from=missing.png"}}) {
        const auto started = startup::from_picture(asked);
        ASSERT_TRUE(std::holds_alternative<startup::picture_start>(started)) << std::get<std::string>(started);
        // The arguments handed back must also be ones parse_options accepts, or the user would get
        // an error in place of the help or version asked for.
        EXPECT_NE(startup::parse_options(std::get<startup::picture_start>(started).arguments).what,
                  startup::parsed_options::action::bad);
    }
}

}  // namespace
