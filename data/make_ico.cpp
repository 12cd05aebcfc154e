// Build tool: a Windows icon file from PNG pictures of its sizes (as make_icon writes them),
// each kept as a PNG inside the icon, which Windows has read since Vista:
//   make_ico ICON.ico PICTURE.png...
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<unsigned char> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The width or height in a PNG's header (big-endian, after the signature and the IHDR tag).
std::uint32_t png_dimension(const std::vector<unsigned char>& png, std::size_t at) {
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 |
           png[at + 3];
}

void put16(std::vector<unsigned char>& out, unsigned value) {
    out.push_back(static_cast<unsigned char>(value & 255));
    out.push_back(static_cast<unsigned char>(value >> 8 & 255));
}
void put32(std::vector<unsigned char>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fputs("usage: make_ico ICON.ico PICTURE.png...\n", stderr);
        return 2;
    }
    std::vector<std::vector<unsigned char>> pictures;
    for (int n = 2; n < argc; ++n) {
        pictures.push_back(read_file(argv[n]));
        const auto& png = pictures.back();
        if (png.size() < 24 || png[1] != 'P' || png[2] != 'N' || png[3] != 'G' || png_dimension(png, 16) > 256 ||
            png_dimension(png, 16) != png_dimension(png, 20)) {
            std::fprintf(stderr, "make_ico: %s is no square PNG of at most 256 pixels\n", argv[n]);
            return 1;
        }
    }
    // The header, a directory entry a picture, then the pictures.
    std::vector<unsigned char> icon;
    put16(icon, 0);
    put16(icon, 1);  // an icon, not a cursor
    put16(icon, static_cast<unsigned>(pictures.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * pictures.size());
    for (const auto& png : pictures) {
        const std::uint32_t side = png_dimension(png, 16);
        icon.push_back(static_cast<unsigned char>(side == 256 ? 0 : side));  // 0 stands for 256
        icon.push_back(static_cast<unsigned char>(side == 256 ? 0 : side));
        icon.push_back(0);  // no palette
        icon.push_back(0);
        put16(icon, 1);   // planes
        put16(icon, 32);  // bits a pixel
        put32(icon, static_cast<std::uint32_t>(png.size()));
        put32(icon, offset);
        offset += static_cast<std::uint32_t>(png.size());
    }
    for (const auto& png : pictures) icon.insert(icon.end(), png.begin(), png.end());
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(icon.data()), static_cast<std::streamsize>(icon.size()));
    if (!out) {
        std::fprintf(stderr, "make_ico: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
