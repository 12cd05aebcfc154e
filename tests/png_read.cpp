/*
 * Decodes PNGs through libpng in two ways. read_png walks the chunk interface over bytes in memory
 * and keeps the stored form: palette, text, density and raw samples. read_png_file loads a whole
 * file and hands it on. read_png_file_as_rgb uses the simplified interface instead and flattens
 * the picture to one number per pixel. Failure is told by value: ok stays false in the first form,
 * and the pixel list stays empty in the second.
 */
#include "tests/png_read.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

struct memory_source {
    const std::vector<std::uint8_t>* bytes;
    std::size_t position;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<memory_source*>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp in read_png, so the copy below is not
    // reached. At position 90 of 100 bytes, a request for 12 ends here, since 102 > 100.
    if (source->position + length > source->bytes->size()) png_error(png, "truncated");
    std::memcpy(out, source->bytes->data() + source->position, length);
    source->position += length;
}

}  // namespace

decoded_png read_png(const std::vector<std::uint8_t>& bytes) {
    decoded_png result;
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return result;
    memory_source source{&bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    // A libpng error during the reading below lands here. A fresh value is returned so that the
    // caller sees no half-filled fields.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return decoded_png{};
    }
    png_set_read_fn(png, &source, read_from_memory);
    png_read_info(png, info);
    result.width = png_get_image_width(png, info);
    result.height = png_get_image_height(png, info);
    result.bit_depth = png_get_bit_depth(png, info);
    result.colour_type = png_get_color_type(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count))
        for (int n = 0; n < count; ++n)
            result.palette.push_back(std::uint32_t{colours[n].red} << 16 | colours[n].green << 8 | colours[n].blue);
    png_textp texts = nullptr;
    const int text_count = png_get_text(png, info, &texts, nullptr);
    for (int n = 0; n < text_count; ++n) result.texts[texts[n].key] = std::string(texts[n].text, texts[n].text_length);
    png_uint_32 across = 0, down = 0;
    int unit = -1;
    if (png_get_pHYs(png, info, &across, &down, &unit)) {
        result.pixels_per_unit_x = across;
        result.pixels_per_unit_y = down;
        result.unit = unit;
    }
    png_set_packing(png);  // one byte per index, whatever the bit depth
    // Makes the packing above count in the row size, so it has to come before png_get_rowbytes: a
    // 4-bit row 640 pixels wide grows from 320 bytes to 640.
    png_read_update_info(png, info);
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    result.pixels.assign(row_bytes * result.height, 0);
    for (std::uint32_t row = 0; row < result.height; ++row) rows.push_back(&result.pixels[row * row_bytes]);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    result.ok = true;
    return result;
}

decoded_png read_png_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields no bytes, which read_png turns down as shorter than the
    // signature.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return read_png(bytes);
}

rgb_picture read_png_file_as_rgb(const std::string& path) {
    rgb_picture result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return result;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows without padding, so pixel n starts at byte 3 * n in the loop
    // below.
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return result;
    result.width = image.width;
    result.height = image.height;
    result.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t n = 0; n < result.pixels.size(); ++n)
        result.pixels[n] = std::uint32_t{bytes[3 * n]} << 16 | bytes[3 * n + 1] << 8 | bytes[3 * n + 2];
    return result;
}
