// Build-time tool: turns an 8 x 14 console font (PSF version 1, gzip-compressed, with a
// Unicode table) into C++ data indexed by character code 0-255 (Latin-1), so that the program
// needs no font file when it runs.
//   make_font_data FONT.psf.gz OUTPUT.cpp
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

constexpr int glyph_height = 14;

int fail(const char* message, const char* path) {
    std::fprintf(stderr, "make_font_data: %s: %s\n", path, message);
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_font_data FONT.psf.gz OUTPUT.cpp\n");
        return 2;
    }
    gzFile in = gzopen(argv[1], "rb");
    if (!in) return fail("cannot open", argv[1]);
    std::vector<std::uint8_t> font;
    std::uint8_t block[4096];
    int got;
    while ((got = gzread(in, block, sizeof block)) > 0) font.insert(font.end(), block, block + got);
    gzclose(in);

    if (font.size() < 4 || font[0] != 0x36 || font[1] != 0x04) return fail("not a PSF1 font", argv[1]);
    const int glyph_count = (font[2] & 1) ? 512 : 256;
    const bool has_unicode_table = font[2] & 2;
    if (font[3] != glyph_height) return fail("not an 8 x 14 font", argv[1]);
    const std::size_t table_start = 4 + static_cast<std::size_t>(glyph_count) * glyph_height;
    if (font.size() < table_start) return fail("truncated", argv[1]);

    // Which glyph shows each code 0-255: through the Unicode table, or by position without one.
    std::array<int, 256> glyph_of{};
    glyph_of.fill(-1);
    if (has_unicode_table) {
        std::size_t at = table_start;
        for (int glyph = 0; glyph < glyph_count && at + 1 < font.size(); ++glyph) {
            bool in_sequence = false;
            for (; at + 1 < font.size(); at += 2) {
                const unsigned value = font[at] | font[at + 1] << 8;
                if (value == 0xFFFF) break;
                if (value == 0xFFFE)
                    in_sequence = true;  // combining sequences follow: not single codes
                else if (!in_sequence && value < 256 && glyph_of[value] < 0)
                    glyph_of[value] = glyph;
            }
            at += 2;
        }
    } else {
        for (int code = 0; code < 256; ++code) glyph_of[code] = code;
    }

    std::ofstream out(argv[2]);
    out << "// Made at build time from " << argv[1] << "; do not edit.\n"
        << "#include \"platform/screen/font.h\"\n\nnamespace platform {\n\n"
        << "const std::uint8_t font_glyphs[256][font_cell_height] = {\n";
    for (int code = 0; code < 256; ++code) {
        out << "    {";
        for (int line = 0; line < glyph_height; ++line) {
            const int bits = glyph_of[code] < 0 ? 0 : font[4 + glyph_of[code] * glyph_height + line];
            out << (line ? ", " : "") << bits;
        }
        out << "},\n";
    }
    out << "};\n\n}  // namespace platform\n";
    return out ? 0 : fail("cannot write", argv[2]);
}
