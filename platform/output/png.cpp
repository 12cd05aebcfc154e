#include "platform/output/png.h"

#include <png.h>

#include <cstring>
#include <new>

#include "platform/output/write_file.h"
#include "platform/pixels.h"

namespace platform {

namespace {

// No exception may cross libpng's C code: memory that runs out here is libpng's own error.
void append_to_vector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

// libpng's errors and warnings are the program's to say, not libpng's to print: they are kept
// (whether memory ran out) and the encoding ends without a picture.
struct png_errors {
    bool out_of_memory = false;
};
void note(png_structp png, png_const_charp message) {
    auto* errors = static_cast<png_errors*>(png_get_error_ptr(png));
    if (errors && message && (std::strstr(message, "memory") || std::strstr(message, "Memory"))) errors->out_of_memory = true;
}
[[noreturn]] void stop_encoding(png_structp png, png_const_charp message) {
    note(png, message);
    png_longjmp(png, 1);
}

void no_flush(png_structp) {}

}  // namespace

std::vector<std::uint8_t> encode_png(const screen_pixels& screen_now, int scale) {
    const bool scaled = scale > 0;
    const std::vector<std::uint8_t> pixels =
        scaled ? scaled_screen(screen_now, scale) : std::vector<std::uint8_t>(screen_now.begin(), screen_now.end());
    const int width = scaled ? shown_width(scale) : screen_width;
    const int height = scaled ? shown_height(scale) : screen_height;
    std::vector<std::uint8_t> out;
    // Four bits per pixel: two colour numbers per byte, the left one in the high half.
    const std::size_t row_bytes = static_cast<std::size_t>(width) / 2;
    std::vector<png_byte> rows(static_cast<std::size_t>(height) * row_bytes);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; column += 2)
            rows[row * row_bytes + column / 2] = static_cast<png_byte>((pixels[static_cast<std::size_t>(row) * width + column] & 15) << 4 |
                                                                       (pixels[static_cast<std::size_t>(row) * width + column + 1] & 15));
    std::vector<png_bytep> row_pointers(static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) row_pointers[row] = &rows[row * row_bytes];

    png_color colours[16];
    for (int n = 0; n < 16; ++n) colours[n] = {palette[n].red, palette[n].green, palette[n].blue};

    png_errors errors;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, stop_encoding, note);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        throw std::bad_alloc();
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (errors.out_of_memory) throw std::bad_alloc();
        return {};
    }
    png_set_write_fn(png, &out, append_to_vector, no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, 16);
    if (scaled) png_set_pHYs(png, info, 1, 1, PNG_RESOLUTION_UNKNOWN);
    else png_set_pHYs(png, info, png_pixels_per_unit_across, png_pixels_per_unit_down, PNG_RESOLUTION_UNKNOWN);
    png_set_rows(png, info, row_pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

failure save_png(const screen_pixels& pixels, const std::string& path, int scale) {
    try {
        const auto bytes = encode_png(pixels, scale);
        if (bytes.empty()) return std::string("the picture could not be encoded");
        return write_file(path, bytes);
    } catch (const std::bad_alloc&) {
        return out_of_memory;
    }
}

}  // namespace platform
