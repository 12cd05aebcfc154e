/*
 * Holds the command line's options as one constant array of rows and gives three ways into it: the
 * whole array, a search by the word typed, and a search by identifier. parse_options finds a row
 * by its word, then checks the value against the kind and range in that row; usage and
 * refused_together walk the array from top to bottom. Row order is therefore visible: it is the
 * order of the help, and it settles which of several clashes is reported first. Fields a row
 * leaves out keep the defaults of option_spec, so a whole-number row without .most would accept
 * nothing but 0.
 */
#include "startup/option_table.h"

#include "platform/view/view.h"

namespace startup {

namespace {

using platform::option_id;

// The largest window is 16 times the screen; saved pictures up to 8 times; a terminal picture
// up to a cell per screen pixel.
// clang-format off
const option_spec options[] = {
    {.id = option_id::headless, .name = "--headless",
     .help = "no display: prompts on standard output, replies and the key\n"
             "from standard input",
     .picks = "headless"},
    {.id = option_id::terminal, .name = "--terminal",
     .help = "draw in the terminal instead of a window (the default where\n"
             "no graphical display can be opened)",
     .picks = "terminal"},
    {.id = option_id::terminal_graphics, .name = "--terminal-graphics",
     .kind = value_kind::choice,
     .value_name = "KIND",
     .help = "draw the terminal picture as sixel, kitty or symbols, whatever\n"
             "the terminal answers",
     .belongs_to = "terminal",
     .choices = {"sixel", "kitty", "symbols"}},
    {.id = option_id::terminal_size, .name = "--terminal-size",
     .kind = value_kind::size,
     .value_name = "COLSxROWS",
     .help = "the terminal picture's size in cells (default: fitted at 4:3)",
     .belongs_to = "terminal",
     .most_columns = 640,
     .most_rows = 350,
     .units = "cells"},
    {.id = option_id::scale, .name = "--scale",
     .kind = value_kind::whole_number,
     .value_name = "N",
     .help = "open the window at 640N x 480N (default: the largest to fit)",
     .belongs_to = "window",
     .least = 1,
     .most = 16},
    {.id = option_id::fullscreen, .name = "--fullscreen", .help = "start in full screen (F11 or Alt+Enter toggles it)", .belongs_to = "window"},
    {.id = option_id::look, .name = "--look",
     .kind = value_kind::choice,
     .value_name = "LOOK",
     .help = "show the screen sharp (its exact pixels, the default) or crt\n"
             "(as the colour monitor of its time showed its 350 lines)",
     .choices = {"sharp", "crt"}},
    {.id = option_id::save, .name = "--save", .kind = value_kind::file_name, .value_name = "FILE", .help = "when the run ends, write the screen to FILE as a PNG"},
    {.id = option_id::save_scale, .name = "--save-scale",
     .kind = value_kind::whole_number,
     .value_name = "N",
     .help = "save pictures at 640N x 480N with square pixels (1-8; default:\n"
             "--save the screen's 640 x 350, marked 4:3, or 1280 x 960 with\n"
             "--look crt; F12 1280 x 960)",
     .least = 1,
     .most = 8},
    {.id = option_id::view, .name = "--view",
     .kind = value_kind::rectangle,
     .value_name = "X0,Y0,X1,Y1",
     .help = "look at the run's points in X0 <= x < X1, Y0 < y <= Y1 of the\n"
             "plane of the maps (the screen: -0.43,-0.11,0.43,0.53): the\n"
             "window starts there once drawing; --save saves that view",
    },
    {.id = option_id::size, .name = "--size",
     .kind = value_kind::size,
     .value_name = "WxH",
     .help = "the view's size",
     .most_columns = platform::most_view_pixels,
     .most_rows = platform::most_view_pixels,
     .default_columns = 1280,
     .default_rows = 960,
     .units = "pixels",
     .needs = option_id::view},
    {.id = option_id::shade, .name = "--shade",
     .help = "shade views by the density of their points: log density over\n"
             "the points a lit pixel has on average, with a gamma"},
    {.id = option_id::gamma, .name = "--gamma",
     .kind = value_kind::decimal,
     .value_name = "G",
     .help = "the shading's gamma (1-10; default 2), linear below 0.01",
     .lowest = 1,
     .highest = 10,
     .needs = option_id::shade},
    {.id = option_id::brightness, .name = "--brightness",
     .kind = value_kind::decimal,
     .value_name = "B",
     .help = "the shading's brightness (0.01-100; default 1)",
     .lowest = 0.01,
     .highest = 100,
     .needs = option_id::shade},
    {.id = option_id::oversample, .name = "--oversample",
     .kind = value_kind::whole_number,
     .value_name = "N",
     .help = "shade N x N samples a pixel, filtered down (1-4; default: 2\n"
             "for --save where they fit in 16384x16384, 1 for views shown)",
     .least = 1,
     .most = 4,
     .needs = option_id::shade},
    {.id = option_id::palette, .name = "--palette",
     .kind = value_kind::palette,
     .value_name = "NAME|FILE",
     .help = "the colours a shaded view's tone picks, dim to bright: colour\n"
             "(the run's, the default), magma, inferno, plasma, viridis,\n"
             "fire or ice, or a .map file (R G B lines) or .ugr gradient",
     .needs = option_id::shade},
    {.id = option_id::hue_by, .name = "--hue-by",
     .kind = value_kind::choice,
     .value_name = "maps",
     .help = "colour a shaded view's points by the maps that made them: the\n"
             "palette (default plasma) at their mean coordinate, which\n"
             "moves halfway to map k's place k/3 at each step",
     .choices = {"maps"},
     .needs = option_id::shade},
    {.id = option_id::attractor, .name = "--attractor",
     .help = "views show the tree itself, not the run's points: the\n"
             "attractor of its maps by its measure, at any depth (to 1e-13\n"
             "across)"},
    {.id = option_id::from, .name = "--from",
     .kind = value_kind::file_name,
     .value_name = "FILE.png",
     .help = "draw again a picture this program saved: its replies typed\n"
             "ahead, its view, size and shade (options beside it win)"},
    {.id = option_id::rate, .name = "--rate",
     .kind = value_kind::whole_number,
     .value_name = "N",
     .help = "draw N iterations a second (1-1000000000), to watch it grow",
     .least = 1,
     .most = 1000000000},
    {.id = option_id::record, .name = "--record",
     .kind = value_kind::file_name,
     .value_name = "FILE",
     .help = "write the growing drawing to FILE as an animated GIF",
     .file_ending = ".gif",
     .file_holds = "a GIF"},
    {.id = option_id::video, .name = "--video",
     .kind = value_kind::file_name,
     .value_name = "FILE",
     .help = "write a flight from the whole tree into the --view to FILE\n"
             "when the run ends: .mp4 (H.264) or .webm (VP9), at --size",
     .needs = option_id::view},
    {.id = option_id::seconds, .name = "--seconds",
     .kind = value_kind::decimal,
     .value_name = "S",
     .help = "the video's length in seconds (0.5-600; default 8)",
     .lowest = 0.5,
     .highest = 600,
     .needs = option_id::video},
    {.id = option_id::fps, .name = "--fps",
     .kind = value_kind::whole_number,
     .value_name = "N",
     .help = "the video's frames a second (1-120; default 30)",
     .least = 1,
     .most = 120,
     .needs = option_id::video},
    {.id = option_id::again, .name = "--again", .help = "after the closing key, ask again and draw the next picture"},
    {.id = option_id::help, .name = "--help", .help = "show this help and exit", .effect = option_effect::help, .alias = "-h"},
    {.id = option_id::version, .name = "--version", .help = "show the version and exit", .effect = option_effect::version},
};
// clang-format on

}  // namespace

// The span looks straight at the array and takes its length from it, so a new row reaches the
// help, the checks and the spelling suggestions with no count to update. Callers depend on the
// order: with --terminal --headless typed, refused_together still names --headless first, and of
// two names equally near a misspelt one, unknown_option keeps the earlier row.
std::span<const option_spec> option_table() { return options; }

// Compares whole words, case included, so "--save" never finds --save-scale and "--size=640x480"
// finds nothing. parse_options therefore asks twice: first with the full argument, to catch
// --help, -h and --version, then with the part before the '=', here "--size". The pointer is to
// the table's own row, so it stays good for the whole run and must not be freed.
const option_spec* option_named(const std::string& argument) {
    // The loop variable has to be a reference: its address is returned, and the address of a copy
    // would dangle. The alias is tested for null before it is compared, because comparing a
    // std::string with a null pointer is undefined, and only --help has an alias.
    for (const option_spec& option : options)
        if (argument == option.name || (option.alias && argument == option.alias)) return &option;
    // Null is an ordinary answer here, so callers must test for it. A plain word or a lone "--"
    // ends up here as well as a misspelt option, and parse_options tells them apart.
    return nullptr;
}

// Serves code that already holds an identifier and needs the row's other fields. With --gamma
// given but not --shade, refused_together passes the row's .needs and gets back the name "--shade"
// for its message; view_size reads the default 1280 x 960 from the --size row in the same way.
const option_spec& option_row(option_id id) {
    // Searches by identifier instead of indexing with it, so rows can be moved to suit the help
    // without matching the order of the enumeration. If two rows shared an identifier, the first
    // would win.
    for (const option_spec& option : options)
        if (option.id == id) return option;
    // A reference has no null to return, so an identifier without a row would be answered with the
    // --headless row. Add the row together with the identifier.
    return options[0];  // not reached: the tests hold every identifier to a row
}

}  // namespace startup
