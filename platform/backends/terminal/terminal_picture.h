#pragma once
// The screen as a picture in a terminal, through libchafa: sixel or kitty graphics where the
// terminal has them, Unicode symbols (braille and blocks) in its palette colours elsewhere.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/look/look.h"
#include "platform/screen/screen.h"

namespace platform {

enum class terminal_graphics { symbols, sixels, kitty };
enum class terminal_colours { sixteen, truecolor };

struct terminal_capabilities {
    terminal_graphics graphics = terminal_graphics::symbols;
    terminal_colours colours = terminal_colours::sixteen;
    int cell_width_pixels = 0, cell_height_pixels = 0;  // 0 when the terminal does not say
    bool unicode = true;  // the locale's characters are UTF-8; otherwise symbols are ASCII
};

// What the environment (TERM, COLORTERM, the locale) says the terminal can show.
terminal_capabilities detect_terminal(char** environment);

// What the program asks the terminal, all at once: the kitty graphics query, the size of a
// cell in pixels, and the primary device attributes, which every terminal answers (last, so
// that its answer ends the wait).
constexpr const char* terminal_queries = "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\\033[16t\033[c";

// What the terminal answered (`replies`, all that came back). Graphics are taken from the
// answers only: sixels when the device attributes list 4, kitty graphics when the kitty query
// is answered OK, symbols otherwise; the cell size when the terminal says it. Bytes that are
// no part of an answer (keys typed meanwhile) go to `keys`. False when the device attributes
// never came (the terminal did not answer): `found` is then left as it was.
bool read_terminal_answers(const std::string& replies, terminal_capabilities& found, std::string& keys);

// Whether `bytes` are one of the terminal's answers to terminal_queries, as a terminal that
// answers late sends them after the wait: `answer` when they are one whole, `partial` when more
// may make them one, `none` when nothing can (keys: Escape, an arrow key).
enum class answer_match { none, partial, answer };
answer_match match_terminal_answer(std::string_view bytes);

// Whether the terminal takes escape sequences at all (TERM=dumb does not).
bool terminal_can_draw(char** environment);

// Whether the terminal (by TERM) has a title that the program may set: emulators on a desktop
// and multiplexers do; the system's console and hardware terminals do not.
bool terminal_has_title(char** environment);

// The picture's size in cells: the largest that fits `columns` x `rows` at the 4:3 of the
// monitor, for cells `cell_aspect` times as high as wide.
struct cell_size {
    int columns, rows;
};
cell_size fit_picture(int columns, int rows, double cell_aspect);

// The most pixels a picture in the terminal is drawn with: more than any screen shows, and
// far from what a terminal that reports a huge size would make the program allocate.
constexpr long long most_picture_pixels = 8 << 20;
// `size` made smaller, in the same proportions, where its cells of `cell_width` x
// `cell_height` pixels would hold more than most_picture_pixels.
cell_size capped_picture(cell_size size, int cell_width, int cell_height);

// The control sequences that draw the screen in `size` cells with its top left corner at
// `row`, `column` of the terminal (counted from 1); `environment` names the terminal, whose
// own sequences for sixels or kitty graphics are used where it has them. The picture library
// ends the program where its memory runs out, so it is called only where the memory it needs
// can be had; otherwise the picture is braille drawn here, `without_library`.
struct terminal_picture {
    std::string sequences;
    bool without_library = false;
};
// A picture in pixels (sixels, kitty graphics) is the picture stage's frame at the terminal's
// pixels, with the monitor's look (look.h) where asked and its pixels allow. Symbols are of
// the exact pixels: each cell takes the lit colour number it holds most of, so they are drawn
// from the screen's colour numbers, scaled by the same rules (pixels.h), not from a frame.
terminal_picture render_for_terminal(const screen_pixels& pixels, cell_size size, int row, int column,
                                     const terminal_capabilities& terminal, char** environment,
                                     screen_look look = screen_look::sharp);

// The terminal's 16-colour code (0-15, as in SGR 30-37 and 90-97) for each colour number:
// the same colours in the terminal's own order.
constexpr int terminal_colour_of[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

}  // namespace platform
