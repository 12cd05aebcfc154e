#pragma once
// The palettes a shaded view's tone picks its colour from (--palette): 256 sRGB colours, dim
// to bright, the first for the faintest tone (the background, no points, stays black). Named
// ones are a table of anchors here, the colours between them made in a perceptually uniform
// space (Oklab), so that equal steps of tone look like equal steps; the run's own colour,
// `colour`, is no table but the shading's own ramp (shading.h).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform {

constexpr int palette_entries = 256;

struct tone_palette {
    std::string name;  // as --palette gives it: a named palette's name, or a file's path as given
    bool from_file = false;
    std::array<std::array<std::uint8_t, 3>, palette_entries> entries{};
};

// The run's colour, the default: the shading's own ramp, no palette.
constexpr std::string_view run_colour_palette = "colour";

// The names --palette knows, `colour` first.
std::span<const std::string_view> palette_names();
bool is_palette_name(std::string_view name);

// The named palette, the same one every time; none for `colour` (and for a name it does not know).
std::shared_ptr<const tone_palette> named_palette(std::string_view name);

}  // namespace platform
