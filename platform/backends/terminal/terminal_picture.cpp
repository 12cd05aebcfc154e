#include "platform/backends/terminal/terminal_picture.h"

#include <chafa.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <sys/resource.h>

#include "platform/picture/frame.h"
#include "platform/screen/pixels.h"

namespace platform {

namespace {

// Chafa's symbols are matched against 8 x 8 pixels of the image per cell.
constexpr int symbol_cell_pixels = 8;

std::string environment_value(char** environment, const char* name) {
    const std::size_t length = std::strlen(name);
    for (char** entry = environment; entry && *entry; ++entry)
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') return *entry + length + 1;
    return {};
}

std::string colour_sequence(int colour, bool foreground, terminal_colours colours) {
    char text[32];
    if (colours == terminal_colours::truecolor) {
        const rgb c = colour_of(static_cast<std::uint8_t>(colour));
        std::snprintf(text, sizeof text, "\033[%d;2;%d;%d;%dm", foreground ? 38 : 48, c.red, c.green, c.blue);
    } else {
        const int code = terminal_colour_of[colour];
        std::snprintf(text, sizeof text, "\033[%dm", (foreground ? 30 : 40) + (code < 8 ? code : 60 + code - 8));
    }
    return text;
}

void append_utf8(std::string& out, gunichar c) {
    char bytes[8];
    const int length = g_unichar_to_utf8(c, bytes);
    out.append(bytes, static_cast<std::size_t>(length));
}

std::string move_to(int row, int column) { return "\033[" + std::to_string(row) + ";" + std::to_string(column) + "H"; }

// The screen's black behind the picture's cells, whatever the terminal's own background (black
// on white, by xterm's default): the symbols stay the foreground, on it, so that a thin line
// stays thin and yellow stays visible.
std::string screen_black(terminal_colours colours) {
    return colours == terminal_colours::truecolor ? "\033[48;2;0;0;0m" : "\033[40m";
}

// The rows of a picture in symbols, a cell for each `cell_width` x `cell_height` pixels of
// `scaled` (`width` pixels a row), on the screen's black. A lit cell takes the lit colour it
// holds most of, which keeps a thin line's own colour where an average would dim it, and
// `symbol(column, row, out)` appends its character; an unlit cell is a space.
template <typename Symbol>
std::string symbol_rows(const std::vector<std::uint8_t>& scaled, int width, cell_size size, int cell_width,
                        int cell_height, int top, int left, terminal_colours colours, Symbol symbol) {
    std::string out;
    for (int row = 0; row < size.rows; ++row) {
        out += move_to(top + row, left) + screen_black(colours);
        int last_foreground = -1;
        for (int column = 0; column < size.columns; ++column) {
            int count[16] = {};
            for (int y = 0; y < cell_height; ++y)
                for (int x = 0; x < cell_width; ++x)
                    ++count[scaled[static_cast<std::size_t>(row * cell_height + y) * width + column * cell_width + x] &
                            15];
            int lit = 0;
            for (int n = 1; n < 16; ++n)
                if (count[n] > count[lit] || (lit == 0 && count[n] > 0)) lit = n;
            if (lit == 0) {
                out += ' ';
                continue;
            }
            if (lit != last_foreground) out += colour_sequence(last_foreground = lit, true, colours);
            symbol(column, row, out);
        }
        out += "\033[0m";
    }
    return out;
}

// Symbols: Chafa picks the character of each cell; its colours, averages over the cell's
// pixels, are not used (symbol_rows sets each cell's own).
std::string render_symbols(const screen_pixels& pixels, cell_size size, int top, int left, terminal_colours colours,
                           bool unicode) {
    const int width = size.columns * symbol_cell_pixels, height = size.rows * symbol_cell_pixels;
    const auto scaled = scale_keeping_lit(pixels, width, height);
    const auto rgba = to_rgba(scaled.data(), scaled.size());

    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    // Braille, blocks and the line symbols: the shapes nearest a thin line as well as a filled
    // part.
    chafa_symbol_map_add_by_tags(
        symbols, unicode ? static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BRAILLE | CHAFA_SYMBOL_TAG_BLOCK |
                                                        CHAFA_SYMBOL_TAG_BORDER | CHAFA_SYMBOL_TAG_DIAGONAL)
                         : CHAFA_SYMBOL_TAG_ASCII);
    chafa_symbol_map_remove_by_tags(symbols,
                                    static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_AMBIGUOUS));
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, size.columns, size.rows);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_symbol_map(config, symbols);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    // Lit pixels are the symbol's own shape, on the terminal's background: a cell lit as a
    // background behind dark text would show a one-pixel line as a bar a cell wide.
    chafa_canvas_config_set_fg_only_enabled(config, TRUE);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), width, height, width * 4);

    const auto chafa_symbol = [canvas](int column, int row, std::string& to) {
        append_utf8(to, chafa_canvas_get_char_at(canvas, column, row));
    };
    std::string out =
        symbol_rows(scaled, width, size, symbol_cell_pixels, symbol_cell_pixels, top, left, colours, chafa_symbol);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
    chafa_symbol_map_unref(symbols);
    return out;
}

// Sixels or kitty graphics: the picture stage's frame at the terminal's pixels (no line lost,
// the monitor's look where asked), encoded.
std::string render_pixels(const screen_pixels& pixels, cell_size size, int top, int left,
                          const terminal_capabilities& terminal, char** environment, screen_look look) {
    const int width = size.columns * terminal.cell_width_pixels, height = size.rows * terminal.cell_height_pixels;
    const rgba_frame frame = make_frame(screen_source{&pixels}, {width, height, look, {}});
    const std::vector<std::uint8_t>& rgba = frame.pixels;
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, size.columns, size.rows);
    chafa_canvas_config_set_cell_geometry(config, terminal.cell_width_pixels, terminal.cell_height_pixels);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_pixel_mode(config, terminal.graphics == terminal_graphics::kitty ? CHAFA_PIXEL_MODE_KITTY
                                                                                             : CHAFA_PIXEL_MODE_SIXELS);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), width, height, width * 4);
    // The terminal's own sequences, completed with the standard ones it was found to take.
    ChafaTermDb* database = chafa_term_db_get_default();
    ChafaTermInfo* info = chafa_term_db_detect(database, environment);
    ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(database);
    chafa_term_info_supplement(info, fallback);
    chafa_term_info_unref(fallback);
    GString* printed = chafa_canvas_print(canvas, info);
    std::string out = move_to(top, left);
    out.append(printed->str, printed->len);
    g_string_free(printed, TRUE);
    chafa_term_info_unref(info);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
    return out;
}

// Symbols without the picture library, for a run where it cannot have its memory: braille, two
// by four dots a cell (a dot lit where any pixel under it is), or '#' where the terminal has no
// Unicode, in the cell's most frequent lit colour.
std::string render_braille(const screen_pixels& pixels, cell_size size, int top, int left, terminal_colours colours,
                           bool unicode) {
    const int width = size.columns * 2, height = size.rows * 4;
    const auto scaled = scale_keeping_lit(pixels, width, height);
    // The dots of a braille cell by their place, column by column: U+2800 plus these bits.
    constexpr unsigned dot_bits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
    return symbol_rows(scaled, width, size, 2, 4, top, left, colours, [&](int column, int row, std::string& to) {
        if (!unicode) {
            to += '#';
            return;
        }
        unsigned bits = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 2; ++x)
                if (scaled[static_cast<std::size_t>(row * 4 + y) * width + column * 2 + x] & 15) bits |= dot_bits[y][x];
        append_utf8(to, 0x2800 + bits);
    });
}

// Whether `bytes` of memory can be had now, for a library that ends the program where its own
// allocation fails (GLib's does): a block that size is taken and given back.
bool memory_to_spare(std::size_t bytes) {
    void* block = std::malloc(bytes);
    std::free(block);
    return block != nullptr;
}

// The picture library may use a thread a core, unless the program's address space is limited
// (ulimit -v): there each of its threads would take a stack and an allocator's arena out of
// it, so it works on the drawing's thread alone.
void limit_library_threads() {
    static const bool limited = [] {
        rlimit limit{};
        const bool finite = ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
        if (finite) chafa_set_n_threads(1);
        return finite;
    }();
    static_cast<void>(limited);
}

}  // namespace

bool read_terminal_answers(const std::string& replies, terminal_capabilities& found, std::string& keys) {
    bool attributes = false, sixel = false, kitty = false;
    int cell_width = 0, cell_height = 0;
    for (std::size_t at = 0; at < replies.size();) {
        if (replies[at] != '\033' || at + 1 == replies.size()) {
            keys.push_back(replies[at++]);
            continue;
        }
        if (replies[at + 1] == '_') {  // the kitty answer: ESC _ G i=31;OK ESC backslash
            const auto end = replies.find("\033\\", at + 2);
            const std::string body =
                replies.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
            kitty = kitty || body.find(";OK") != std::string::npos;
            at = end == std::string::npos ? replies.size() : end + 2;
            continue;
        }
        if (replies[at + 1] == '[') {  // CSI: parameters, then one final byte
            std::size_t end = at + 2;
            while (end < replies.size() && !(replies[end] >= 0x40 && replies[end] <= 0x7E)) ++end;
            if (end == replies.size()) break;
            const std::string parameters = replies.substr(at + 2, end - at - 2);
            if (replies[end] == 'c' && !parameters.empty() && parameters[0] == '?') {
                attributes = true;
                for (std::size_t from = 1; from <= parameters.size();) {
                    const auto to = std::min(parameters.find(';', from), parameters.size());
                    sixel = sixel || parameters.substr(from, to - from) == "4";
                    from = to + 1;
                }
            } else if (replies[end] == 't' && parameters.rfind("6;", 0) == 0) {
                std::sscanf(parameters.c_str(), "6;%d;%d", &cell_height, &cell_width);
            }
            at = end + 1;
            continue;
        }
        keys.push_back(replies[at++]);
    }
    if (!attributes) return false;
    found.graphics = kitty ? terminal_graphics::kitty : sixel ? terminal_graphics::sixels : terminal_graphics::symbols;
    if (cell_width > 0 && cell_height > 0) {
        found.cell_width_pixels = cell_width;
        found.cell_height_pixels = cell_height;
    }
    return true;
}

answer_match match_terminal_answer(std::string_view bytes) {
    // The kitty answer, ESC _ G ... ESC backslash; the cell size, ESC [ 6 ; H ; W t; the device
    // attributes, ESC [ ? ... c.
    constexpr std::string_view kitty = "\033_G", cell_size = "\033[6;", attributes = "\033[?";
    const auto starts = [&](std::string_view start) {
        return bytes.substr(0, start.size()) == start.substr(0, std::min(bytes.size(), start.size()));
    };
    if (starts(kitty)) {
        if (bytes.size() <= kitty.size()) return answer_match::partial;
        const auto end = bytes.find("\033\\", kitty.size());
        if (end == std::string_view::npos) return bytes.size() < 256 ? answer_match::partial : answer_match::none;
        return end + 2 == bytes.size() ? answer_match::answer : answer_match::none;
    }
    for (const auto& [start, final] : {std::pair{cell_size, 't'}, std::pair{attributes, 'c'}}) {
        if (!starts(start)) continue;
        for (std::size_t at = std::min(bytes.size(), start.size()); at < bytes.size(); ++at) {
            const char c = bytes[at];
            if (c == final && at + 1 == bytes.size()) return answer_match::answer;
            if (!((c >= '0' && c <= '9') || c == ';')) return answer_match::none;
        }
        if (bytes.size() < 64) return answer_match::partial;
    }
    return answer_match::none;
}

bool terminal_can_draw(char** environment) { return environment_value(environment, "TERM") != "dumb"; }

bool terminal_has_title(char** environment) {
    const std::string term = environment_value(environment, "TERM");
    // The consoles of the system and the old hardware terminals have no title line.
    for (const char* untitled : {"linux", "vt", "cons", "dumb", "sun", "ansi"})
        if (term.rfind(untitled, 0) == 0) return false;
    return !term.empty();
}

terminal_capabilities detect_terminal(char** environment) {
    terminal_capabilities found;
    // The locale's character set, as setlocale would find it: the first of these that is set;
    // with none, the C locale, which is ASCII.
    found.unicode = false;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        std::string value = environment_value(environment, name);
        if (value.empty()) continue;
        for (auto& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        found.unicode = value.find("utf-8") != std::string::npos || value.find("utf8") != std::string::npos;
        break;
    }
    const std::string colour_term = environment_value(environment, "COLORTERM");
    if (colour_term == "truecolor" || colour_term == "24bit") found.colours = terminal_colours::truecolor;
    ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), environment);
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
        found.graphics = terminal_graphics::kitty;
    else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
        found.graphics = terminal_graphics::sixels;
    chafa_term_info_unref(info);
    return found;
}

cell_size fit_picture(int columns, int rows, double cell_aspect) {
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    // Width over height of the picture is 4:3, in cells: columns = rows * 4/3 * cell_aspect.
    int fitted_rows = rows;
    int fitted_columns = static_cast<int>(fitted_rows * 4.0 / 3.0 * cell_aspect + 0.5);
    if (fitted_columns > columns) {
        fitted_columns = columns;
        fitted_rows = std::max(1, static_cast<int>(columns * 3.0 / 4.0 / cell_aspect + 0.5));
    }
    return {std::max(fitted_columns, 1), std::min(fitted_rows, rows)};
}

cell_size capped_picture(cell_size size, int cell_width, int cell_height) {
    const long long pixels = static_cast<long long>(size.columns) * size.rows * cell_width * cell_height;
    if (pixels <= most_picture_pixels) return size;
    const double shrink = std::sqrt(static_cast<double>(most_picture_pixels) / static_cast<double>(pixels));
    return {std::max(1, static_cast<int>(size.columns * shrink)), std::max(1, static_cast<int>(size.rows * shrink))};
}

terminal_picture render_for_terminal(const screen_pixels& pixels, cell_size size, int row, int column,
                                     const terminal_capabilities& terminal, char** environment, screen_look look) {
    limit_library_threads();
    const bool pixels_known = terminal.cell_width_pixels > 0 && terminal.cell_height_pixels > 0;
    const bool in_pixels = terminal.graphics != terminal_graphics::symbols && pixels_known;
    const cell_size capped = in_pixels ? capped_picture(size, terminal.cell_width_pixels, terminal.cell_height_pixels)
                                       : capped_picture(size, symbol_cell_pixels, symbol_cell_pixels);
    const std::size_t picture_pixels = static_cast<std::size_t>(capped.columns) * capped.rows *
                                       (in_pixels ? terminal.cell_width_pixels * terminal.cell_height_pixels
                                                  : symbol_cell_pixels * symbol_cell_pixels);
    // What the library and the buffers here take for a picture, with room to spare: the pixels
    // scaled, as RGBA, the library's own copies and what it prints, and its own bookkeeping.
    constexpr std::size_t bytes_a_pixel = 24, library_bookkeeping = 16 << 20;
    if (memory_to_spare(picture_pixels * bytes_a_pixel + library_bookkeeping)) {
        try {
            if (in_pixels) return {render_pixels(pixels, capped, row, column, terminal, environment, look), false};
            return {render_symbols(pixels, capped, row, column, terminal.colours, terminal.unicode), false};
        } catch (const std::bad_alloc&) {}
    }
    return {render_braille(pixels, size, row, column, terminal.colours, terminal.unicode), true};
}

}  // namespace platform
