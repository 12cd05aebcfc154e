// The start-up's tables: the options, as the parser, --help and the backends read them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "startup/backends.h"
#include "startup/option_table.h"
#include "startup/options.h"

namespace {

TEST(option_table, names_only_backends_the_backend_table_has) {
    for (const startup::option_spec& option : startup::option_table()) {
        for (const char* backend : {option.belongs_to, option.picks}) {
            if (backend) {
                EXPECT_TRUE(startup::knows_backend(backend)) << option.name << ": " << backend;
            }
        }
        EXPECT_FALSE(option.belongs_to && option.picks) << option.name;
        EXPECT_EQ(option.kind == startup::value_kind::none, option.value_name == nullptr) << option.name;
    }
}

TEST(option_table, help_lists_each_option_once_in_its_order_within_80_columns) {
    const std::string help = startup::usage();
    std::size_t after = 0;
    for (const startup::option_spec& option : startup::option_table()) {
        const std::string listed = std::string("  ") + (option.alias ? std::string(option.alias) + ", " : "") + option.name;
        const std::size_t at = help.find("\n" + listed + " ", after);
        ASSERT_NE(at, std::string::npos) << option.name;
        EXPECT_EQ(help.find("\n" + listed + " ", at + 1), std::string::npos) << option.name << " twice";
        after = at + 1;
    }
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(option_table, values_reach_the_run_by_the_tables_identifiers_as_given) {
    using platform::option_id;
    const auto parsed = startup::parse_options({"--scale=3", "--fullscreen", "--rate", "250", "--save", "t.png"});
    ASSERT_EQ(parsed.what, startup::parsed_options::action::run) << parsed.error;
    const platform::option_values& given = parsed.chosen.given;
    EXPECT_EQ(given.number(option_id::scale), 3u);
    EXPECT_TRUE(given.given(option_id::fullscreen));
    EXPECT_EQ(given.number(option_id::rate), 250u);
    EXPECT_EQ(given.text(option_id::save).value_or(""), "t.png");
    EXPECT_FALSE(given.given(option_id::again));
    EXPECT_EQ(given.number(option_id::save_scale), 0u);
    EXPECT_TRUE(parsed.chosen.backend.empty());

    const auto terminal = startup::parse_options({"--terminal", "--terminal-size", "80x24", "--terminal-graphics=kitty"});
    ASSERT_EQ(terminal.what, startup::parsed_options::action::run) << terminal.error;
    EXPECT_EQ(terminal.chosen.backend, "terminal");
    EXPECT_EQ(terminal.chosen.backend_option, "--terminal");
    EXPECT_EQ(terminal.chosen.given.size(option_id::terminal_size), (std::pair{80, 24}));
    EXPECT_EQ(terminal.chosen.given.text(option_id::terminal_graphics).value_or(""), "kitty");
}

TEST(option_table, every_identifier_has_one_row) {
    // The identifiers run from headless to version, in the table's order.
    const auto table = startup::option_table();
    ASSERT_EQ(table.size(), static_cast<std::size_t>(platform::option_id::version) + 1);
    for (std::size_t row = 0; row < table.size(); ++row) {
        EXPECT_EQ(static_cast<std::size_t>(table[row].id), row) << table[row].name;
        EXPECT_EQ(&startup::option_row(table[row].id), &table[row]) << table[row].name;
    }
}

}  // namespace
