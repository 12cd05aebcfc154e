/*
 * Turns a screen or a view's marks into one opaque RGBA frame with its recipe. make_frame starts
 * from an empty frame and goes through remake_frame, which sizes the buffer, fills in the recipe,
 * draws the source and last lays the help over it, since the help dims what is already there.
 * refresh_frame redraws a band of rows in a sharp screen frame and falls back to remake_frame for
 * the rest. It decides from the frame itself, whose size, recipe and help flag therefore have to
 * match its pixels.
 */
#include "platform/picture/frame.h"

#include <algorithm>
#include <cstddef>
#include <thread>

#include "platform/look/crt.h"
#include "platform/picture/kept_tables.h"
#include "platform/screen/font.h"
#include "platform/screen/pixels.h"
#include "platform/system/row_bands.h"

namespace platform {

namespace {

void put(std::uint8_t* pixel, rgb colour) {
    pixel[0] = colour.red, pixel[1] = colour.green, pixel[2] = colour.blue, pixel[3] = 255;
}

// Picture rows begin to end - 1 of the screen, sharp: nearest neighbour where every screen
// pixel has one of its own or more; otherwise a lit pixel wins over the background, so that a
// thin line stays (pixels.h's rules, both).
void draw_sharp_rows(rgba_frame& frame, const screen_pixels& shown, int begin, int end) {
    const int width = frame.width, height = frame.height;
    // The whole screen is scaled here even for a narrow band; begin and end choose only which
    // pixels are copied. Refreshing a few rows of a small frame therefore saves the copying, not
    // the scaling.
    if (width < screen_width || height < screen_height) {
        const std::vector<std::uint8_t> scaled = scale_keeping_lit(shown, width, height);
        for (std::size_t n = static_cast<std::size_t>(begin) * width; n < static_cast<std::size_t>(end) * width; ++n)
            put(&frame.pixels[4 * n], colour_of(scaled[n]));
        return;
    }
    // The column mapping is the same for each row, so the divisions are done once. At twice the
    // screen's width, picture columns 6 and 7 both read screen column 3.
    std::vector<int> source_column(static_cast<std::size_t>(width));
    for (int column = 0; column < width; ++column)
        source_column[column] = static_cast<int>(static_cast<long>(column) * screen_width / width);
    for (int row = begin; row < end; ++row) {
        const std::uint8_t* source = &shown[static_cast<std::size_t>(screen_row_shown_at(row, height)) * screen_width];
        std::uint8_t* out = &frame.pixels[static_cast<std::size_t>(row) * width * 4];
        for (int column = 0; column < width; ++column) put(&out[4 * column], colour_of(source[source_column[column]]));
    }
}

// The monitor's look, where it has any strength at this size; the exact pixels otherwise.
void draw_screen(rgba_frame& frame, const screen_pixels& shown, const picture_settings& settings) {
    // refresh_frame makes the same test of look and strength. The two must agree, or a refresh
    // would put sharp rows into a frame drawn with the monitor's look.
    if (settings.look != screen_look::crt || crt_strength(frame.height) <= 0) {
        draw_sharp_rows(frame, shown, 0, frame.height);
        return;
    }
    const std::vector<std::uint8_t> rgb = crt_picture(shown, frame.width, frame.height);
    // The picture has three bytes a pixel and the frame four, so each band finds its own start in
    // both. It writes rows begin to end - 1 only, and bands that do not overlap share no output
    // byte.
    in_bands_of_rows(frame.height, [&](int begin, int end) {
        const std::uint8_t* from = &rgb[static_cast<std::size_t>(begin) * frame.width * 3];
        std::uint8_t* out = &frame.pixels[static_cast<std::size_t>(begin) * frame.width * 4];
        for (std::size_t n = 0, pixels = static_cast<std::size_t>(end - begin) * frame.width; n < pixels;
             ++n, from += 3, out += 4)
            out[0] = from[0], out[1] = from[1], out[2] = from[2], out[3] = 255;
    });
}

// A view at the frame's size: its picture (the marks lit, or their counts shaded and filtered
// down) nearest-neighbour scaled, at its own size where the two agree.
void draw_view(rgba_frame& frame, const view_source& source, const picture_settings& settings) {
    const view_marks& marks = *source.marks;
    const view picture = pictured_view(marks, settings.tone);
    const rgb lit = colour_of(static_cast<std::uint8_t>(source.colour));
    std::vector<std::uint8_t> shaded;
    if (marks.counted()) {
        shaded_rows rows(marks, kept_tone_table({lit.red, lit.green, lit.blue}, settings.tone), settings.tone);
        // Filled for counted marks only, so an empty buffer later means marks of bits. next takes
        // no row number: the rows have to be asked for in order, from the top. The lookup below
        // steps by picture.width, which must equal rows.width().
        shaded.resize(static_cast<std::size_t>(rows.width()) * rows.height() * 3);
        for (int row = 0; row < rows.height(); ++row)
            rows.next(&shaded[static_cast<std::size_t>(row) * rows.width() * 3]);
    }
    const int width = frame.width, height = frame.height;
    for (int row = 0; row < height; ++row) {
        // The division comes before the multiplication by the width, so that the index lands on
        // the start of a row. With a picture 50 wide and 100 high in a frame 200 high, row 3 gives
        // 3 * 100 / 200 = 1, then index 50.
        const std::int64_t from = static_cast<std::int64_t>(row) * picture.height / height * picture.width;
        std::uint8_t* out = &frame.pixels[static_cast<std::size_t>(row) * width * 4];
        for (int column = 0; column < width; ++column) {
            const std::int64_t at = from + static_cast<std::int64_t>(column) * picture.width / width;
            if (!shaded.empty())
                put(&out[4 * column], {shaded[3 * at], shaded[3 * at + 1], shaded[3 * at + 2]});
            else
                put(&out[4 * column], marks.lit(at) ? lit : palette[0]);
        }
    }
}

// The help in a box in the middle, in the screen's own font at the largest whole scale that
// fits (cut off where even one does not); the picture shows dimmed around its text.
void draw_help(rgba_frame& frame, help_lines lines) {
    std::size_t longest = 0;
    for (const std::string_view line : lines) longest = std::max(longest, line.size());
    // The two extra columns and rows are a margin of one cell on each side, which the text skips
    // with its n + 1 and line + 1. They also keep the divisors below above zero when there are no
    // lines.
    const int columns = static_cast<int>(longest) + 2, rows = static_cast<int>(lines.size()) + 2;
    // The box may take nine tenths of the frame each way. A box 320 pixels wide at scale 1 in a
    // frame 1280 wide allows 1152 / 320 = 3, unless the height allows less.
    const int scale = std::max(1, std::min(frame.width * 9 / 10 / (columns * font_cell_width),
                                           frame.height * 9 / 10 / (rows * font_cell_height)));
    const int box_width = columns * font_cell_width * scale, box_height = rows * font_cell_height * scale;
    // Both are negative when the box is larger than the frame. The clamped loops below and the
    // test of each text pixel then keep at() inside the buffer.
    const int left = (frame.width - box_width) / 2, top = (frame.height - box_height) / 2;
    const auto at = [&](int x, int y) { return &frame.pixels[(static_cast<std::size_t>(y) * frame.width + x) * 4]; };
    for (int y = std::max(top, 0); y < std::min(top + box_height, frame.height); ++y)
        for (int x = std::max(left, 0); x < std::min(left + box_width, frame.width); ++x) {
            std::uint8_t* pixel = at(x, y);
            // The border is one font pixel thick, so it grows with the scale. Inside it the
            // colours drop to a quarter of what they were: drawing the help twice over one picture
            // would darken it again.
            const bool edge =
                y < top + scale || y >= top + box_height - scale || x < left + scale || x >= left + box_width - scale;
            if (edge)
                put(pixel, palette[7]);
            else
                pixel[0] /= 4, pixel[1] /= 4, pixel[2] /= 4;
        }
    for (std::size_t line = 0; line < lines.size(); ++line) {
        const rgb ink = palette[line == 0 ? 14 : 15];
        const int line_top = top + static_cast<int>(line + 1) * font_cell_height * scale;
        for (std::size_t n = 0; n < lines[line].size(); ++n) {
            // The cast keeps a byte above 127 from becoming a negative index where char is signed.
            const auto& glyph = font_glyphs[static_cast<unsigned char>(lines[line][n])];
            const int cell_left = left + static_cast<int>(n + 1) * font_cell_width * scale;
            for (int y = 0; y < font_cell_height * scale; ++y)
                for (int x = 0; x < font_cell_width * scale; ++x) {
                    const int column = cell_left + x, row = line_top + y;
                    if (column < 0 || column >= frame.width || row < 0 || row >= frame.height) continue;
                    // The highest bit is the leftmost pixel. At scale 3, x from 0 to 2 tests 0x80
                    // and x from 3 to 5 tests 0x40.
                    if (glyph[y / scale] & (0x80 >> (x / scale))) put(at(column, row), ink);
                }
        }
    }
}

}  // namespace

picture_settings screen_kept_at(int scale, screen_look look) {
    if (scale <= 0) return {screen_width, screen_height, look, {}};
    return {shown_width(scale), shown_height(scale), look, {}};
}

picture_recipe recipe_of(picture_recipe made, const frame_source& source, const picture_settings& settings) {
    if (const auto* shown = std::get_if<view_source>(&source)) {
        // A shaded view's marks are its samples: the picture is theirs filtered down.
        made.shown = pictured_view(*shown->marks, settings.tone);
        made.shaded = shown->marks->counted() ? std::optional<shading>(settings.tone) : std::nullopt;
        made.save_scale = 0;  // made.attractor as the session says: its views are all of one kind
        made.look = screen_look::sharp;
        return made;
    }
    // These are cleared rather than left alone, because refresh_frame hands in the frame's
    // previous recipe, which may be a view's.
    made.shown = std::nullopt;
    made.shaded = std::nullopt;
    made.attractor = false;
    const bool as_it_is = settings.width == screen_width && settings.height == screen_height;
    made.save_scale = as_it_is ? 0 : settings.width / screen_width;
    made.look = settings.look;
    return made;
}

void remake_frame(rgba_frame& frame, const frame_source& source, const picture_settings& settings,
                  const picture_recipe& made) {
    frame.width = std::max(settings.width, 0);
    frame.height = std::max(settings.height, 0);
    // Every pixel is drawn below: a frame of the size before keeps its memory as it is.
    frame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height * 4);
    frame.recipe = recipe_of(made, source, settings);
    frame.help = !settings.help.empty();
    // An empty buffer has no first pixel to point at. The recipe and the help flag are already set
    // by now, so even an empty frame describes itself.
    if (frame.pixels.empty()) return;
    if (const auto* screen = std::get_if<screen_source>(&source))
        draw_screen(frame, *screen->pixels, settings);
    else
        draw_view(frame, std::get<view_source>(source), settings);
    if (frame.help) draw_help(frame, settings.help);
}

rgba_frame make_frame(const frame_source& source, const picture_settings& settings, const picture_recipe& made) {
    rgba_frame frame;
    remake_frame(frame, source, settings, made);
    return frame;
}

picture_rows refresh_frame(rgba_frame& frame, const screen_pixels& shown, const picture_settings& settings,
                           row_band changed) {
    // A frame of another size, look or source (a view's), or with the help over it or to come,
    // is made again whole.
    if (frame.width != settings.width || frame.height != settings.height || frame.recipe.shown ||
        frame.recipe.look != settings.look || frame.pixels.empty() || frame.help || !settings.help.empty() ||
        (settings.look == screen_look::crt && crt_strength(frame.height) > 0)) {
        // A copy, since remake_frame takes the recipe by reference and writes frame.recipe itself.
        const picture_recipe made = frame.recipe;
        remake_frame(frame, screen_source{&shown}, settings, made);
        return {0, frame.height};
    }
    // Rows outside the band keep their old pixels, so the caller has to name every screen row that
    // differs from what the frame shows.
    if (changed.empty()) return {};
    const picture_rows rows{first_row_showing(changed.first, frame.height),
                            first_row_showing(changed.end, frame.height)};
    draw_sharp_rows(frame, shown, rows.first, rows.end);
    return rows;
}

rgba_frame scaled_to(const rgba_frame& frame, int width, int height) {
    if (frame.width == width && frame.height == height) return frame;
    rgba_frame scaled{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4),
                      frame.recipe};
    // With no pixel to read, the result keeps its zeroed bytes, alpha included.
    if (frame.pixels.empty()) return scaled;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* from =
            &frame.pixels[static_cast<std::size_t>(static_cast<std::int64_t>(row) * frame.height / height) *
                          frame.width * 4];
        std::uint8_t* out = &scaled.pixels[static_cast<std::size_t>(row) * width * 4];
        for (int column = 0; column < width; ++column)
            std::copy_n(&from[static_cast<std::size_t>(static_cast<std::int64_t>(column) * frame.width / width) * 4], 4,
                        &out[4 * column]);
    }
    return scaled;
}

// The light is fetched whatever the look; a sharp one is told by strength 0.
look_light look_light_of(const screen_pixels& shown, const picture_settings& settings) {
    return {kept_light(shown), settings.look == screen_look::crt ? crt_strength(settings.height) : 0};
}

}  // namespace platform
