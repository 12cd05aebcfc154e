#pragma once
// How the screen is shown: its exact pixels (`sharp`), or as the colour monitor of its time
// showed 350 lines (`crt`). The look is presentation only: the screen's pixels, the drawing and
// everything that reads them are the same either way.
//
// The monitor's constants are one table, `crt_constants`: the picture made on the processor
// (crt.h) reads them, and so does everything else that draws the look.
#include <algorithm>
#include <optional>
#include <string_view>

namespace platform {

enum class screen_look { sharp, crt };

constexpr std::string_view look_name(screen_look look) { return look == screen_look::crt ? "crt" : "sharp"; }
constexpr std::optional<screen_look> look_named(std::string_view name) {
    if (name == "sharp") return screen_look::sharp;
    if (name == "crt") return screen_look::crt;
    return std::nullopt;
}

// The colour monitor at 350 lines, single-scanned, as a picture of any size shows it. Distances
// across are in the screen's pixels, distances down in its scanlines.
struct crt_constants {
    // The tube's gamma: the colours' levels are raised to it into the light the phosphors give,
    // and the light written out at 1 / `gamma`. The display the picture is seen on decodes it
    // so, so that the light the look spreads and sums is the light seen: a flat field of a
    // colour, averaged, is that colour.
    double gamma = 2.2;
    // The beam: a Gaussian across its scanline, its sigma (in lines) from `beam_narrowest` on
    // a dark pixel to `beam_widest` where its brightest channel is brightest, so that bright
    // lines fill more of the gap. Its weights sum to 1 over the line: the beam gathers the
    // line's light into the line, and takes none away.
    double beam_narrowest = 0.20;
    double beam_widest = 0.28;
    // Where a channel's peak would pass the brightest the phosphor gives, its beam is stronger, so
    // that the light clipped at the peak fills the gap instead, up to `brightest_kept` of the
    // brightest channel's light (the rest is its dark gaps).
    double brightest_kept = 0.97;
    // Along the line the beam blends neighbouring pixels over this share of a pixel at each
    // edge (0: the pixels' own edges, 0.5: a straight blend), in light.
    double beam_blend = 0.25;
    // An aperture grille of two columns of the output's own pixels: magenta, then green, each
    // dimming the others' colours by `mask_dim`, the loss given back (a pair of columns is the
    // colour).
    int mask_pitch = 2;
    double mask_dim = 0.10;
    // The phosphors' glow: a share `glow` of the light blurred over `glow_across` pixels and
    // `glow_down` lines (sigmas), the beam giving up that share (the light is moved, not added).
    double glow = 0.10;
    double glow_across = 1.6;
    double glow_down = 0.9;
    // The strength follows the output's pixels a scanline: none below `sharp_below` (the exact
    // pixels), in full from `full_from`, in between in proportion.
    double sharp_below = 2.0;
    double full_from = 4.0;

    friend constexpr bool operator==(const crt_constants&, const crt_constants&) = default;
};

constexpr crt_constants crt_monitor{};

// The look's strength, 0 to 1, for a picture `height` pixels high showing the 350 lines.
constexpr double crt_strength(int height, const crt_constants& crt = crt_monitor) {
    const double per_line = height / 350.0;
    return std::clamp((per_line - crt.sharp_below) / (crt.full_from - crt.sharp_below), 0.0, 1.0);
}

}  // namespace platform
