/*
 * Encodes the screen in memory as a 16-colour palette PNG with libpng, and saves it to a file.
 * encode_png packs the colour numbers, then libpng hands its output piece by piece to
 * append_to_vector. An empty result is the sign of failure, which save_png turns into a message
 * without writing.
 */
#include "platform/run/png.h"

#include <png.h>

#include "platform/run/write_file.h"

namespace platform {

namespace {

void append_to_vector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void no_flush(png_structp) {}

}  // namespace

std::vector<std::uint8_t> encode_png(const screen_pixels& pixels) {
    std::vector<std::uint8_t> out;
    // Four bits per pixel: two colour numbers per byte, the left one in the high half.
    std::vector<png_byte> rows(static_cast<std::size_t>(screen_height) * (screen_width / 2));
    // The mask keeps a number above 15 out of its neighbour's half: 1 beside 14 packs to 0x1E.
    for (int row = 0; row < screen_height; ++row)
        for (int column = 0; column < screen_width; column += 2)
            rows[row * (screen_width / 2) + column / 2] = static_cast<png_byte>(
                (pixels[row * screen_width + column] & 15) << 4 | (pixels[row * screen_width + column + 1] & 15));
    std::vector<png_bytep> row_pointers(screen_height);
    for (int row = 0; row < screen_height; ++row) row_pointers[row] = &rows[row * (screen_width / 2)];

    png_color colours[16];
    for (int n = 0; n < 16; ++n) colours[n] = {palette[n].red, palette[n].green, palette[n].blue};

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back here, so the vectors are built before this point and
    // are still destroyed normally. info is tested first because png may be null.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, append_to_vector, no_flush);
    png_set_IHDR(png, info, screen_width, screen_height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, 16);
    // With the unit unknown, the two figures give only the shape of a pixel, not a physical size.
    png_set_pHYs(png, info, png_pixels_per_unit_across, png_pixels_per_unit_down, PNG_RESOLUTION_UNKNOWN);
    png_set_rows(png, info, row_pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

failure save_png(const screen_pixels& pixels, const std::string& path) {
    const auto bytes = encode_png(pixels);
    if (bytes.empty()) return std::string("the picture could not be encoded");
    return write_file(path, bytes);
}

}  // namespace platform
