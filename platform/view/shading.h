#pragma once
// A shaded view: each pixel's brightness follows the density of the run's points there, as the
// density renderers that people know from fractal flames tone their pictures, with defaults
// chosen by measure (bench/tone_range, doc/benchmarks.md):
//
//   density   the points a sample holds, spread where they are few (density estimation: a
//             blur whose width shrinks as the count grows, so that sparse points read as a
//             soft shape, not specks, while a dense curl keeps its edges), over the view's
//             expected density, the points per sample lit once they are spread; so the
//             picture holds its brightness as the count grows, where one scaled by its
//             fullest pixel grew brighter
//   alpha     brightness * log10(1 + density), 0 to 1
//   filter    N x N samples a pixel (oversampling), filtered down by a Gaussian of half an
//             output pixel's radius
//   gamma     alpha^(1 / gamma), linear below alpha 0.01 (where the curve is too steep), in
//             linear light; vibrancy 1: the colour's hue kept, its three channels scaled alike
//   sRGB      written as sRGB, in the run's colour; or, with a palette (palettes.h), the
//             palette's colour at the sRGB level the run's white would have there
//   hue       or, by maps (--hue-by maps, hued samples), the palette's colour at the pixel's
//             mean colour coordinate (its samples' coordinates spread and filtered as their
//             counts are, over the spread counts), scaled in linear light by the gamma curve
//             of its alpha, as the run's colour is
//
// The picture is made a row at a time from the top, so that a poster's counts can go back to
// the system as its file grows (view_marks::release_counts_before).
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/view/palettes.h"
#include "platform/view/view.h"

namespace platform {

// Gamma 2 spreads a poster's lit pixels over the whole range, where at 4 half of them lay above
// 183 of 255; brightness 1 blows out well under 1 % of them (doc/benchmarks.md).
constexpr double default_gamma = 2, default_brightness = 1;
constexpr int most_oversample = 4;
// Below this alpha the gamma curve is a straight line from 0 to where it meets the curve.
constexpr double gamma_linear_below = 0.01;
// The widest spread of density estimation, a pixel of one point's, in output pixels; how it
// narrows with the count (the radius over the count to this power); and the count a pixel
// holds from which its points stay put: only the fewest are spread, so that a dense curl keeps
// its edges while a sparse tip stays soft (6 and no such count blurred pixels of 700 points).
constexpr double widest_spread = 4, spread_narrowing = 0.4, spread_stays_from = 16;

// Density estimation: how far a sample's points are spread by their count, the count as a
// pixel of its density would hold. The program's is the default; bench/tone_range measures
// others.
struct spreading {
    double widest = widest_spread;  // in output pixels
    double narrowing = spread_narrowing;
    double stays_from = spread_stays_from;
    bool operator==(const spreading&) const = default;
};

struct shading {
    double gamma = default_gamma;
    double brightness = default_brightness;
    int oversample = 1;  // samples a pixel across and down: 1 to most_oversample
    // The colours the tone picks from; none: the run's colour (a palette is the same one while
    // it is kept, so its pointer says which).
    std::shared_ptr<const tone_palette> palette = nullptr;
    // Coloured by the maps that made the points (--hue-by maps): the palette (by default
    // hue_palette) picked by each pixel's mean colour coordinate, not by its tone.
    bool hue_by_maps = false;
    bool operator==(const shading&) const = default;
};

// The palette a view coloured by maps takes where none is given: its hues run from blue
// through magenta and orange to yellow, so that the four maps' places differ in hue.
constexpr std::string_view hue_palette = "plasma";

// Hued samples (8 bytes each) of a saved picture stay within what a plain poster's counts take
// at the largest size, 16384 x 16384 at 4 bytes: 2^27 of them.
constexpr std::uint64_t most_hued_samples = std::uint64_t{1} << 27;

// The samples of a view drawn `oversample` times as fine each way: the marks a shaded view
// counts its points in.
view samples_of(const view& shown, int oversample);

// `tone` with as many samples a pixel as fit a view of `shown`'s size within most_view_pixels
// across and down (a window wider than 4096 pixels has fewer than 4).
shading samples_fitted(const shading& tone, const view& shown);

// The view a picture of `marks` shows: theirs, or for counts (a shaded view's samples) theirs
// filtered down.
view pictured_view(const view_marks& marks, const shading& tone);

// The options that ask for `tone`: "--shade", with --gamma and --brightness where they are not
// the defaults (the oversampling, the palette and the hue are for the caller to say).
std::string shade_options(const shading& tone);

// The gamma curve of `alpha` (0 to 1), in linear light.
double gamma_curve(double alpha, double gamma);

// Alpha in steps of 1/65535, through the gamma curve, times the colour in linear light, to each
// channel's sRGB byte: it depends on the colour and the gamma alone, so it is made once for
// them and kept (picture/'s tables), not for every frame.
struct tone_table {
    std::array<std::vector<std::uint8_t>, 3> encoded;
};
tone_table make_tone_table(std::array<std::uint8_t, 3> colour, double gamma);
// The same through a palette: the entry the run's white would have as its sRGB level (so that a
// palette of greys is the white ramp), and black where there are no points.
tone_table make_tone_table(const tone_palette& colours, double gamma);

// The rows of a shaded view's picture, RGB, 3 bytes a pixel, from the counts of its samples.
class shaded_rows {
public:
    // `samples` counted, at `tone.oversample` times the picture's size each way; `colour` the
    // run's, as sRGB (where `tone` has no palette).
    shaded_rows(const view_marks& samples, std::array<std::uint8_t, 3> colour, const shading& tone,
                const spreading& estimation = {});
    // The same with the table of the colour (or the palette) and `tone.gamma` made before.
    shaded_rows(const view_marks& samples, std::shared_ptr<const tone_table> table, const shading& tone,
                const spreading& estimation = {});
    int width() const { return width_; }
    int height() const { return height_; }
    // The next row down, into `rgb` (3 * width bytes).
    void next(std::uint8_t* rgb);
    // The samples before this index are no longer read: their counts may go back.
    std::int64_t samples_done() const;
    // The points in the view, and the samples lit once they are spread.
    std::uint64_t points() const { return points_; }
    std::uint64_t lit_samples() const { return lit_; }

private:
    // The points, and the samples lit once the counts are spread (the expected density's).
    void count_points_and_lit_samples();
    // Spreads the counts of sample row `row` into the densities.
    void spread_row(int row);
    // The density row `row` (its spreading done) as alphas.
    std::vector<float>& alpha_row(int row);
    std::vector<float>& density_row(int row);
    // Pixel `column` of the row filtered, hued, at alpha `step`, into `rgb`.
    void hue_pixel(int column, std::size_t step, std::uint8_t* rgb) const;

    const view_marks& samples_;
    const shading tone_;
    const int oversample_, width_, height_, sample_width_, sample_height_;
    std::uint64_t points_ = 0, lit_ = 0;
    double expected_ = 0;  // points per lit sample
    int spread_reach_;     // the widest spread, in samples
    // The spreads by radius, a quarter of a sample apart: each a square of weights that sum to
    // 1, and how far it reaches each way; and which a count takes (0: none, it stays put).
    std::vector<std::vector<float>> spreads_;
    std::vector<int> spread_half_;
    std::vector<std::uint16_t> spread_of_count_;
    // The filter's taps down and across, from the first sample of a pixel.
    std::vector<std::pair<int, float>> taps_;
    // Density rows from first_density_ on; those spread_reach_ above the next sample row to
    // spread are whole, and turned to alphas.
    std::deque<std::vector<float>> densities_;
    int first_density_ = 0, next_spread_ = 0;
    std::deque<bool> is_alpha_;
    // Where hued: the densities before they are alphas, and the coordinates spread as they are
    // (their sums); the filtered ones of a row; the colours in linear light, the gamma curve's
    // level of each alpha step, and linear light to an sRGB byte in 65536 steps.
    bool hued_ = false;
    std::deque<std::vector<float>> spread_counts_, spread_hues_;
    std::vector<float> filtered_counts_, filtered_hues_;
    std::array<std::array<float, 3>, palette_entries> linear_colours_{};
    std::vector<float> levels_;
    std::vector<std::uint8_t> encoded_;
    int row_ = 0;
    std::vector<float> filtered_;
    std::shared_ptr<const tone_table> table_;  // alpha in steps of 1/65535 to each channel's byte
};

// A whole shaded picture, row after row (for a display: its frames are small).
std::vector<std::uint8_t> shaded_picture(const view_marks& samples, std::array<std::uint8_t, 3> colour,
                                         const shading& tone, const spreading& estimation = {});

}  // namespace platform
