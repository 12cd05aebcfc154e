/*
 * Makes the named palettes from their anchor tables and keeps each once made. named_palette finds
 * the table, and on the first request palette_of fills 256 entries: each pair of neighbouring
 * anchors goes through linear light to Oklab, is mixed there and comes back to sRGB bytes. The
 * finished palettes live in a map behind a mutex for the rest of the program, so callers on
 * different threads get the same pointer for a name.
 */
#include "platform/view/palettes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace platform {

namespace {

// A colour the palette passes through, at an entry (0 to 255), as 0xRRGGBB.
struct anchor {
    int at;
    std::uint32_t colour;
};
// The spans point at the constant tables above, which last as long as the program.
struct named_anchors {
    std::string_view name;
    std::span<const anchor> anchors;
};

// The perceptual maps at ten places evenly apart (entries 0, 28, 57, ... 255), the colours
// they are known by there.
constexpr anchor magma[] = {{0, 0x000004},   {28, 0x180f3e},  {57, 0x451077},  {85, 0x721f81},  {113, 0x9f2f7f},
                            {142, 0xcd4071}, {170, 0xf1605d}, {198, 0xfd9567}, {227, 0xfec98d}, {255, 0xfcfdbf}};
constexpr anchor inferno[] = {{0, 0x000004},   {28, 0x1b0c42},  {57, 0x4b0c6b},  {85, 0x781c6d},  {113, 0xa52c60},
                              {142, 0xcf4446}, {170, 0xed6925}, {198, 0xfb9a06}, {227, 0xf7d03c}, {255, 0xfcffa4}};
constexpr anchor plasma[] = {{0, 0x0d0887},   {28, 0x47039f},  {57, 0x7301a8},  {85, 0x9c179e},  {113, 0xbd3786},
                             {142, 0xd8576b}, {170, 0xed7953}, {198, 0xfa9e3b}, {227, 0xfdc926}, {255, 0xf0f921}};
constexpr anchor viridis[] = {{0, 0x440154},   {28, 0x482878},  {57, 0x3e4a89},  {85, 0x31688e},  {113, 0x26828e},
                              {142, 0x1f9e89}, {170, 0x35b779}, {198, 0x6dcd59}, {227, 0xb4de2c}, {255, 0xfde725}};
// The renderers' kind: heat, and cold.
constexpr anchor fire[] = {{0, 0x000000}, {64, 0xa00000}, {128, 0xff6000}, {192, 0xffd000}, {255, 0xffffff}};
constexpr anchor ice[] = {{0, 0x000000}, {85, 0x0a1e8c}, {170, 0x00c8ff}, {255, 0xffffff}};

constexpr named_anchors named[] = {{"magma", magma},     {"inferno", inferno}, {"plasma", plasma},
                                   {"viridis", viridis}, {"fire", fire},       {"ice", ice}};
// The run's own colour and then the names in `named`. A palette added there has to be added here
// too, or is_palette_name would deny a name that named_palette can make.
constexpr std::string_view names[] = {run_colour_palette, "magma", "inferno", "plasma", "viridis", "fire", "ice"};

struct oklab {
    double lightness, a, b;
};

// Undoes the sRGB encoding, as the Oklab matrices work on linear light: a byte of 128 is about
// 0.216, not 0.5.
double linear_of(std::uint8_t encoded) {
    const double srgb = encoded / 255.0;
    return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

std::uint8_t encoded_of(double linear) {
    // A mix of two sRGB colours in Oklab may fall slightly outside sRGB; the clamp keeps the
    // rounded result within a byte.
    linear = std::clamp(linear, 0.0, 1.0);
    const double srgb = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(255 * srgb));
}

// Oklab's published matrices, from linear sRGB and back.
oklab oklab_of(std::uint32_t colour) {
    const double r = linear_of(colour >> 16 & 0xff), g = linear_of(colour >> 8 & 0xff), b = linear_of(colour & 0xff);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

std::array<std::uint8_t, 3> srgb_of(const oklab& colour) {
    const double l = colour.lightness + 0.3963377774 * colour.a + 0.2158037573 * colour.b;
    const double m = colour.lightness - 0.1055613458 * colour.a - 0.0638541728 * colour.b;
    const double s = colour.lightness - 0.0894841775 * colour.a - 1.2914855480 * colour.b;
    // The cubes undo the cube roots that oklab_of took.
    const double l3 = l * l * l, m3 = m * m * m, s3 = s * s * s;
    return {encoded_of(4.0767416621 * l3 - 3.3077115913 * m3 + 0.2309699292 * s3),
            encoded_of(-1.2684380046 * l3 + 2.6097574011 * m3 - 0.3413193965 * s3),
            encoded_of(-0.0041960863 * l3 - 0.7034186147 * m3 + 1.7076147010 * s3)};
}

tone_palette palette_of(const named_anchors& made) {
    tone_palette palette;
    palette.name = made.name;
    // `next` is the anchor at or after the entry, and the loop stops at the last one, so a table
    // needs at least two anchors in rising order. In magma, entry 28 gives t = 1 and the anchor's
    // own colour; entry 40 lies between 28 and 57, at t = 12 / 29, about 0.41.
    std::size_t next = 1;
    for (int entry = 0; entry < palette_entries; ++entry) {
        while (next + 1 < made.anchors.size() && made.anchors[next].at < entry) ++next;
        const anchor &from = made.anchors[next - 1], &to = made.anchors[next];
        const double t = std::clamp(static_cast<double>(entry - from.at) / (to.at - from.at), 0.0, 1.0);
        const oklab a = oklab_of(from.colour), b = oklab_of(to.colour);
        palette.entries[static_cast<std::size_t>(entry)] =
            srgb_of({a.lightness + t * (b.lightness - a.lightness), a.a + t * (b.a - a.a), a.b + t * (b.b - a.b)});
    }
    return palette;
}

}  // namespace

std::span<const std::string_view> palette_names() { return names; }

bool is_palette_name(std::string_view name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

std::shared_ptr<const tone_palette> named_palette(std::string_view name) {
    // Made when first asked for, then kept: a palette's identity is its pointer (shading.h).
    static std::mutex lock;
    // Keyed by the table's own name, not the caller's view, whose text may be gone by the next
    // call.
    static std::map<std::string_view, std::shared_ptr<const tone_palette>> made;
    const std::lock_guard<std::mutex> hold(lock);
    for (const named_anchors& each : named) {
        if (each.name != name) continue;
        std::shared_ptr<const tone_palette>& kept = made[each.name];
        if (!kept) kept = std::make_shared<const tone_palette>(palette_of(each));
        return kept;
    }
    return nullptr;
}

}  // namespace platform
