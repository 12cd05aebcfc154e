#include "platform/output/png.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "platform/output/read_file.h"
#include "platform/output/write_file.h"
#include "platform/picture/kept_tables.h"
#include "platform/screen/pixels.h"

namespace platform {

namespace {

// No exception may cross libpng's C code: memory that runs out here is libpng's own error,
// raised once the catch is over (its longjmp may not leave a handler that is still active).
void append_to_vector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bool out_of_room = false;
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        out_of_room = true;
    } catch (const std::length_error&) {
        out_of_room = true;
    }
    if (out_of_room) png_error(png, "out of memory");
}

// libpng's errors and warnings are the program's to say, not libpng's to print: they are kept
// (whether memory ran out) and the encoding ends without a picture.
struct png_errors {
    bool out_of_memory = false;
};
void note(png_structp png, png_const_charp message) {
    auto* errors = static_cast<png_errors*>(png_get_error_ptr(png));
    if (errors && message && (std::strstr(message, "memory") || std::strstr(message, "Memory")))
        errors->out_of_memory = true;
}
[[noreturn]] void stop_encoding(png_structp png, png_const_charp message) {
    note(png, message);
    png_longjmp(png, 1);
}

void no_flush(png_structp) {}

// How a picture is coded: its size, libpng's colour type and bit depth (with the 16 colours
// where it is indexed), its pixels' shape (pHYs), and whether the compressor keeps to half its
// usual tables (a poster, whose memory is its marks; most of it is black and compresses well
// all the same).
struct png_layout {
    int width, height, colour_type, bit_depth;
    std::size_t row_bytes;
    png_uint_32 across = 1, down = 1;
    bool small_compressor = false;
};

// Runs `steps`, libpng's calls, with libpng's errors coming back here: false where one came.
// Its longjmp crosses only libpng's frames and those of `steps`, which hold no object with a
// destructor while they call libpng: every such object lives in a caller, which it never leaves.
template <typename Steps>
bool under_libpng_errors(png_structp png, Steps&& steps) {
    if (setjmp(png_jmpbuf(png))) return false;
    steps();
    return true;
}

// libpng's structures for one picture, freed on every way out: a return, an exception (a row's,
// or memory that ran out) or after libpng's error.
struct png_writing {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~png_writing() { png_destroy_write_struct(&png, &info); }
};

// Encodes a picture whose rows `fill_row(row, bytes)` writes one by one. Empty where libpng
// fails; throws std::bad_alloc where memory runs out.
template <typename FillRow>
std::vector<std::uint8_t> encode_rows(const png_layout& layout, const png_words& words, FillRow fill_row) {
    const int width = layout.width, height = layout.height, colour_type = layout.colour_type;
    std::vector<std::uint8_t> out;
    std::vector<png_byte> row_data(layout.row_bytes);
    png_color colours[16];
    for (int n = 0; n < 16; ++n) colours[n] = {palette[n].red, palette[n].green, palette[n].blue};
    png_errors errors;
    png_writing writing;
    writing.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, stop_encoding, note);
    writing.info = writing.png ? png_create_info_struct(writing.png) : nullptr;
    if (!writing.png || !writing.info) throw std::bad_alloc();
    png_structp png = writing.png;
    png_infop info = writing.info;
    // Plain tEXt chunks, before the pixels, where any reader finds them first.
    png_text texts[3]{};
    int text_count = 0;
    for (const auto& [key, text] :
         {std::pair{"Software", &words.software}, std::pair{"Description", &words.description},
          std::pair{"Command", &words.command}}) {
        if (text->empty()) continue;
        texts[text_count].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[text_count].key = const_cast<png_charp>(key);
        texts[text_count].text = const_cast<png_charp>(text->c_str());
        texts[text_count].text_length = text->size();
        ++text_count;
    }
    const bool written = under_libpng_errors(png, [&] {
        png_set_write_fn(png, &out, append_to_vector, no_flush);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), layout.bit_depth,
                     colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, colours, 16);
        png_set_pHYs(png, info, layout.across, layout.down, PNG_RESOLUTION_UNKNOWN);
        if (layout.small_compressor) png_set_compression_mem_level(png, 7);
        if (text_count) png_set_text(png, info, texts, text_count);
        png_write_info(png, info);
        for (int row = 0; row < height; ++row) {
            fill_row(row, row_data.data());
            png_write_row(png, row_data.data());
        }
        png_write_end(png, info);
    });
    if (!written && errors.out_of_memory) throw std::bad_alloc();
    if (!written) return {};
    return out;
}

}  // namespace

std::vector<std::uint8_t> encode_frame_png(const std::uint8_t* rgba, int width, int height, const png_words& words) {
    const png_layout layout{width, height, PNG_COLOR_TYPE_RGB, 8, static_cast<std::size_t>(width) * 3};
    return encode_rows(layout, words, [&](int row, png_byte* bytes) {
        const std::uint8_t* from = &rgba[static_cast<std::size_t>(row) * width * 4];
        for (int column = 0; column < width; ++column) std::copy_n(&from[4 * column], 3, &bytes[3 * column]);
    });
}

std::vector<std::uint8_t> encode_png(const screen_pixels& screen_now, int scale, const png_words& words) {
    const bool scaled = scale > 0;
    const std::vector<std::uint8_t> pixels =
        scaled ? scaled_screen(screen_now, scale) : std::vector<std::uint8_t>(screen_now.begin(), screen_now.end());
    const int width = scaled ? shown_width(scale) : screen_width;
    const int height = scaled ? shown_height(scale) : screen_height;
    // Four bits per pixel: two colour numbers per byte, the left one in the high half.
    png_layout layout{width, height, PNG_COLOR_TYPE_PALETTE, 4, static_cast<std::size_t>(width) / 2};
    if (!scaled) layout.across = png_pixels_per_unit_across, layout.down = png_pixels_per_unit_down;
    return encode_rows(layout, words, [&](int row, png_byte* bytes) {
        const std::uint8_t* from = &pixels[static_cast<std::size_t>(row) * width];
        for (int column = 0; column < width; column += 2)
            bytes[column / 2] = static_cast<png_byte>((from[column] & 15) << 4 | (from[column + 1] & 15));
    });
}

namespace {

// A view's PNG; where `used_up` is the marks themselves, a shaded view's counts of the rows
// written go back as the file grows (view_marks::release_counts_before), so that the picture's
// memory stays within what its counts took.
std::vector<std::uint8_t> encode_view(const view_marks& marks, short colour, const shading& tone, view_marks* used_up,
                                      const png_words& words, const std::function<void(int)>& each_row = {}) {
    const int width = marks.shown().width, height = marks.shown().height;
    const auto at = [width](int row, int column) { return static_cast<std::int64_t>(row) * width + column; };
    if (!marks.counted()) {
        // Four bits a pixel, as the screen's PNG: the colour where a point fell, black elsewhere.
        const png_layout layout{width, height, PNG_COLOR_TYPE_PALETTE, 4, (static_cast<std::size_t>(width) + 1) / 2, 1,
                                1,     true};
        return encode_rows(layout, words, [&](int row, png_byte* bytes) {
            if (each_row) each_row(row);
            for (int column = 0; column < width; column += 2) {
                const int left = marks.lit(at(row, column)) ? colour : 0;
                const int right = column + 1 < width && marks.lit(at(row, column + 1)) ? colour : 0;
                bytes[column / 2] = static_cast<png_byte>(left << 4 | right);
            }
        });
    }
    // Toned as the density renderers tone (shading.h), a row at a time.
    const rgb full = palette[colour & 15];
    shaded_rows rows(marks, kept_tone_table({full.red, full.green, full.blue}, tone), tone);
    const png_layout layout{
        rows.width(), rows.height(), PNG_COLOR_TYPE_RGB, 8, static_cast<std::size_t>(rows.width()) * 3, 1, 1, true};
    return encode_rows(layout, words, [&](int row, png_byte* bytes) {
        rows.next(bytes);
        if (used_up) used_up->release_counts_before(rows.samples_done());
        if (each_row) each_row(row);
    });
}

// What reading a picture's words may take of memory, libpng's allocations together: far more
// than the chunks before a picture's pixels need (a few kilobytes), and far less than one chunk
// may claim (2 GB, in a file of a few kilobytes), which is refused before it is allocated.
constexpr std::size_t reading_memory = std::size_t{1} << 20;
// The text chunks kept, and the other chunks that libpng keeps as a list (sPLT): the program
// writes three.
constexpr png_uint_32 most_chunks_kept = 16;

// libpng's memory while it reads, counted against reading_memory: each block keeps its size in
// a header before it.
struct png_reading {
    png_errors errors;
    std::size_t left = reading_memory;
    bool too_large = false;
};
constexpr std::size_t block_header = alignof(std::max_align_t);

png_voidp take_memory(png_structp png, png_alloc_size_t size) {
    auto* reading = static_cast<png_reading*>(png_get_mem_ptr(png));
    if (size > reading->left || reading->left - size < block_header) {
        // Said as libpng's error, which ends the reading: no caller of libpng's goes on without it.
        reading->too_large = true;
        png_error(png, "a chunk claims more than a picture's words");
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + block_header));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    reading->left -= size + block_header;
    return block + block_header;
}

void give_memory(png_structp png, png_voidp memory) {
    if (!memory) return;
    auto* reading = static_cast<png_reading*>(png_get_mem_ptr(png));
    unsigned char* block = static_cast<unsigned char*>(memory) - block_header;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    reading->left += size + block_header;
    std::free(block);
}

// libpng's structures for reading, freed on every way out.
struct png_readers {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~png_readers() { png_destroy_read_struct(&png, &info, nullptr); }
};

}  // namespace

std::vector<std::uint8_t> encode_view_png(const view_marks& marks, short colour, const shading& tone,
                                          const png_words& words) {
    return encode_view(marks, colour, tone, nullptr, words);
}

failure save_view_png(view_marks& marks, short colour, const shading& tone, const std::string& path,
                      const png_words& words, const std::function<void(int)>& each_row) {
    try {
        const auto bytes = encode_view(marks, colour, tone, &marks, words, each_row);
        if (bytes.empty()) return std::string("the picture could not be encoded");
        return write_file(path, bytes);
    } catch (const std::bad_alloc&) {
        return out_of_memory;
    }
}

png_text_found read_png_text(const std::string& path, const std::string& key, std::size_t longest) {
    const file_to_read opened = open_to_read(path);
    if (!opened.file) return {std::nullopt, opened.why};
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(opened.file, std::fclose);
    unsigned char signature[8] = {};
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        return {std::nullopt, std::string("it is not a PNG")};
    png_reading reading;
    png_readers readers;
    readers.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &reading.errors, stop_encoding, note, &reading,
                                           take_memory, give_memory);
    readers.info = readers.png ? png_create_info_struct(readers.png) : nullptr;
    if (!readers.png || !readers.info) return {std::nullopt, out_of_memory};
    png_structp png = readers.png;
    png_infop info = readers.info;
    const bool read = under_libpng_errors(png, [&] {
        png_init_io(png, file.get());
        png_set_sig_bytes(png, 8);
        // A compressed chunk larger than a picture's words is none of them; nor are more text
        // chunks than a few.
        png_set_chunk_malloc_max(png, longest + 1024);
        png_set_chunk_cache_max(png, most_chunks_kept);
        png_read_info(png, info);
    });
    if (reading.too_large)
        return {std::nullopt,
                std::string("it is a damaged PNG (one of its chunks claims more bytes than a picture's words hold)")};
    if (!read) return {std::nullopt, std::string("it is a damaged PNG")};
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    bool other_kind = false;
    for (int n = 0; n < count; ++n) {
        if (key != texts[n].key) continue;
        // The program writes plain tEXt: a compressed or international one was made elsewhere.
        if (texts[n].compression != PNG_TEXT_COMPRESSION_NONE) {
            other_kind = true;
            continue;
        }
        if (texts[n].text_length <= longest) return {std::string(texts[n].text, texts[n].text_length), std::nullopt};
    }
    if (other_kind)
        return {
            std::nullopt,
            "its " + key +
                " text is compressed or international (zTXt or iTXt): only the plain tEXt this program writes is read"};
    return {std::nullopt, std::string("it says nothing of how it was made (it has no ") + key + " text)"};
}

failure save_png(const screen_pixels& pixels, const std::string& path, int scale, const png_words& words) {
    try {
        const auto bytes = encode_png(pixels, scale, words);
        if (bytes.empty()) return std::string("the picture could not be encoded");
        return write_file(path, bytes);
    } catch (const std::bad_alloc&) {
        return out_of_memory;
    }
}

}  // namespace platform
