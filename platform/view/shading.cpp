/*
 * Turns counts of points per sample into a shaded RGB picture, row by row from the top. The
 * constructor prepares the spreads, the filter's taps and the colour tables, and goes over all the
 * counts once to learn the mean density that brightness is measured against. Each call of next
 * then spreads the sample rows it needs, turns the finished densities into alphas by a logarithm,
 * filters them down and across to one output row and looks up its colours. Only a moving window of
 * rows is held, in deques that share first_density_ as their first row's number.
 */
#include "platform/view/shading.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// The filter's Gaussian: a standard deviation of a quarter of an output pixel, cut at three of
// them (a radius of three quarters, the density renderers' "radius 0.5" filter).
constexpr double filter_sigma = 0.25, filter_cut = 3;

// The sRGB encoding, on 0 to 1. It does not clamp, so callers that go on to a byte pass at most 1.
double srgb_of_linear(double linear) {
    if (linear <= 0.0031308) return 12.92 * linear;
    return 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

double linear_of_srgb(double srgb) {
    if (srgb <= 0.04045) return srgb / 12.92;
    return std::pow((srgb + 0.055) / 1.055, 2.4);
}

}  // namespace

// The same part of the plane at `oversample` times the pixels each way; pictured_view goes back.
view samples_of(const view& shown, int oversample) {
    return {shown.rect, shown.width * oversample, shown.height * oversample};
}

shading samples_fitted(const shading& tone, const view& shown) {
    shading fitted = tone;
    // At least 1, so that an empty view does not divide by zero.
    const int widest = std::max({shown.width, shown.height, 1});
    // The division gives the most samples per pixel that keep the longer side within the limit:
    // were that limit 4000, a side of 1500 would allow 2. Where even one is too many the division
    // gives 0, and the clamp still leaves 1.
    fitted.oversample = std::clamp(std::min(tone.oversample, most_view_pixels / widest), 1, most_oversample);
    return fitted;
}

view pictured_view(const view_marks& marks, const shading& tone) {
    const view& shown = marks.shown();
    // Marks that are not counted are at the picture's own size already, so there is nothing to
    // divide by.
    if (!marks.counted() || tone.oversample <= 1) return shown;
    return {shown.rect, shown.width / tone.oversample, shown.height / tone.oversample};
}

std::string shade_options(const shading& tone) {
    // Options at their defaults are left out, so the text is the shortest that gives the same
    // gamma and brightness.
    std::string options = "--shade";
    if (tone.gamma != default_gamma) options += " --gamma " + number_text(tone.gamma);
    if (tone.brightness != default_brightness) options += " --brightness " + number_text(tone.brightness);
    return options;
}

double gamma_curve(double alpha, double gamma) {
    // Written as a negation so that a NaN also gives 0.
    if (!(alpha > 0)) return 0;
    // Near zero the power curve is very steep for a gamma above 1 and would lift the faintest
    // samples too far, so a straight line from 0 stands in for it. Both pieces give
    // gamma_linear_below^(1 / gamma) where they meet, so there is no jump.
    if (alpha < gamma_linear_below) return alpha * std::pow(gamma_linear_below, 1 / gamma) / gamma_linear_below;
    return std::pow(std::min(alpha, 1.0), 1 / gamma);
}

// One byte per channel for each of 65536 alphas, so that a pixel costs a lookup and no powers. The
// colour is scaled in linear light and encoded afterwards: step 0 is black and step 65535 the
// colour itself.
tone_table make_tone_table(std::array<std::uint8_t, 3> colour, double gamma) {
    tone_table table;
    for (int channel = 0; channel < 3; ++channel) {
        const double linear = linear_of_srgb(colour[channel] / 255.0);
        table.encoded[channel].resize(65536);
        for (int step = 0; step < 65536; ++step) {
            const double lit = gamma_curve(step / 65535.0, gamma) * linear;
            table.encoded[channel][step] =
                static_cast<std::uint8_t>(std::lround(255 * srgb_of_linear(std::min(lit, 1.0))));
        }
    }
    return table;
}

tone_table make_tone_table(const tone_palette& colours, double gamma) {
    tone_table table;
    for (std::vector<std::uint8_t>& channel : table.encoded) channel.resize(65536);
    // Step 0 is left out, so it keeps the zeros of resize: no points stay black even where the
    // palette's first entry is not.
    for (int step = 1; step < 65536; ++step) {
        // The entry is picked by the encoded level, not the linear one: a linear level of 0.216
        // encodes to about 0.5 and picks entry 128 of 255, where the linear value would pick 55.
        const double level = srgb_of_linear(std::min(gamma_curve(step / 65535.0, gamma), 1.0));
        const auto entry = static_cast<std::size_t>(std::lround(255 * level));
        for (std::size_t channel = 0; channel < 3; ++channel)
            table.encoded[channel][static_cast<std::size_t>(step)] = colours.entries[entry][channel];
    }
    return table;
}

shaded_rows::shaded_rows(const view_marks& samples, std::array<std::uint8_t, 3> colour, const shading& tone,
                         const spreading& estimation)
    : shaded_rows(samples,
                  std::make_shared<const tone_table>(tone.palette ? make_tone_table(*tone.palette, tone.gamma)
                                                                  : make_tone_table(colour, tone.gamma)),
                  tone, estimation) {}

// width_ and height_ are worked out from oversample_, so the class has to declare oversample_
// ahead of them: members are set in the order of their declaration. Samples left over from the
// division make no pixel of their own.
shaded_rows::shaded_rows(const view_marks& samples, std::shared_ptr<const tone_table> table, const shading& tone,
                         const spreading& estimation)
    : samples_(samples), tone_(tone), oversample_(std::clamp(tone.oversample, 1, most_oversample)),
      width_(samples.shown().width / oversample_), height_(samples.shown().height / oversample_),
      sample_width_(samples.shown().width), sample_height_(samples.shown().height) {
    // The spreads, a quarter of a sample apart in radius: (1 - d^2 / r^2)^2 within r, a smooth
    // bump that ends at its radius, normalised on the samples it covers.
    spread_reach_ = static_cast<int>(std::ceil(estimation.widest * oversample_));
    // The index is the radius in quarters of a sample: a reach of 3 samples gives 13 places, the
    // last for radius 3. Places 0 and 1 stay empty, as a radius under half a sample spreads
    // nothing.
    spreads_.resize(static_cast<std::size_t>(spread_reach_) * 4 + 1);
    for (std::size_t quarter = 2; quarter < spreads_.size(); ++quarter) {
        const double radius = static_cast<double>(quarter) / 4;
        const int reach = static_cast<int>(std::ceil(radius));
        std::vector<float>& spread = spreads_[quarter];
        spread.assign(static_cast<std::size_t>(2 * reach + 1) * (2 * reach + 1), 0.0f);
        double sum = 0;
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                // For a radius of 1.5 the middle weighs 1, its four neighbours (1 - 1 / 2.25)^2 =
                // 0.309 each and the four diagonals 0.012 each. They sum to 2.284, so the middle
                // keeps about 0.44 of the points.
                const double d2 = (dx * dx + dy * dy) / (radius * radius);
                const double weight = d2 < 1 ? (1 - d2) * (1 - d2) : 0;
                spread[static_cast<std::size_t>((dy + reach) * (2 * reach + 1) + dx + reach)] =
                    static_cast<float>(weight);
                sum += weight;
            }
        for (float& weight : spread) weight = static_cast<float>(weight / sum);
    }
    // Half the side of each spread's square without its middle, the same rounding up as `reach`
    // above; spread_row finds its way in the weights by it.
    spread_half_.resize(spreads_.size());
    for (std::size_t quarter = 2; quarter < spreads_.size(); ++quarter)
        spread_half_[quarter] = static_cast<int>(std::ceil(quarter / 4.0));
    // A sample's spread by its count: its radius the widest over the count to the narrowing
    // power, the count as a pixel of its density would hold (so that oversampling, which
    // shares a pixel's points among its samples, blurs no more). From the count it stays put
    // from, or once it is below half a sample, it stays put.
    const double reach = estimation.widest * oversample_, per_pixel = static_cast<double>(oversample_) * oversample_;
    // With widest 9, oversample 2 and narrowing 0.4, a count of 1 gives 72 / 4^0.4, about 41
    // quarters, a radius of 10.25 samples. Place 0 is a filler so that the count itself is the
    // index. Counts past the table's end, or all counts where it is empty, are read as 0: no
    // spread.
    for (std::uint32_t count = 1;; ++count) {
        const auto quarter = std::lround(4 * reach / std::pow(per_pixel * count, estimation.narrowing));
        if (quarter < 2 || per_pixel * count >= estimation.stays_from) break;
        if (spread_of_count_.empty()) spread_of_count_.push_back(0);
        spread_of_count_.push_back(
            static_cast<std::uint16_t>(std::min<long>(quarter, static_cast<long>(spreads_.size()) - 1)));
    }

    // Needs spread_half_ and spread_of_count_ complete, since it covers the same samples that
    // spread_row will later reach.
    count_points_and_lit_samples();
    // The mean number of points on a lit sample; 1 where nothing is lit, so that alpha_row does
    // not divide by zero.
    expected_ = lit_ ? static_cast<double>(points_) / static_cast<double>(lit_) : 1;

    // The filter's taps: sample k of a pixel's (from its first) lies k + 1/2 - N/2 samples from
    // the pixel's centre.
    const double sigma = filter_sigma * oversample_;
    // Taps reach into the neighbouring pixels. With N = 2 the offsets run from -2.5 to 2.5 and the
    // cut lies at 1.5, which leaves k = -1, 0, 1 and 2, weighted 0.011, 0.607, 0.607 and 0.011.
    // With N = 1 only the middle tap is left. They stand in rising order, and next relies on the
    // first and last as the ends.
    for (int k = -oversample_; k < 2 * oversample_; ++k) {
        const double off = k + 0.5 - oversample_ / 2.0;
        if (std::abs(off) > filter_cut * sigma) continue;
        taps_.emplace_back(k, static_cast<float>(std::exp(-off * off / (2 * sigma * sigma))));
    }

    table_ = std::move(table);
    filtered_.resize(static_cast<std::size_t>(sample_width_));

    hued_ = tone.hue_by_maps && samples.hued();
    if (hued_) {
        // hue_palette has to name a palette with a table: for `colour` named_palette gives null,
        // and the entries are read right below.
        const std::shared_ptr<const tone_palette> colours = tone.palette ? tone.palette : named_palette(hue_palette);
        for (std::size_t entry = 0; entry < linear_colours_.size(); ++entry)
            for (std::size_t channel = 0; channel < 3; ++channel)
                linear_colours_[entry][channel] =
                    static_cast<float>(linear_of_srgb(colours->entries[entry][channel] / 255.0));
        // With a hue for each pixel no single table from alpha to byte will do, so its two halves
        // are kept apart: alpha to brightness, and linear light to the sRGB byte. hue_pixel
        // multiplies by the colour in between.
        levels_.resize(65536);
        encoded_.resize(65536);
        for (int step = 0; step < 65536; ++step) {
            levels_[static_cast<std::size_t>(step)] = static_cast<float>(gamma_curve(step / 65535.0, tone.gamma));
            encoded_[static_cast<std::size_t>(step)] =
                static_cast<std::uint8_t>(std::lround(255 * srgb_of_linear(step / 65535.0)));
        }
        filtered_counts_.resize(filtered_.size());
        filtered_hues_.resize(filtered_.size());
    }
}

// Adds up the points and the samples they will light, by marking the cover of each spread without
// weighing it. It has to go over the whole picture before the first row is drawn, as each alpha
// depends on the mean.
void shaded_rows::count_points_and_lit_samples() {
    // Each spread's reach across on each row from its middle (-1: none there).
    std::vector<std::vector<int>> reach_across(spreads_.size());
    // The strict comparison matches the weights, which are zero from the radius on. For a radius
    // of 1.5 the middle row and the rows beside it reach 1 across, and the rows two away get -1.
    for (std::size_t quarter = 2; quarter < spreads_.size(); ++quarter) {
        const double radius = static_cast<double>(quarter) / 4;
        const int half = spread_half_[quarter];
        for (int dy = -half; dy <= half; ++dy) {
            int across = -1;
            while (across + 1 <= half && ((across + 1) * (across + 1) + dy * dy) < radius * radius) ++across;
            reach_across[quarter].push_back(across);
        }
    }
    // The samples that a spread covers, in a ring of rows: a row is whole once the rows that
    // reach it are in, and is counted then.
    const int ring = 2 * spread_reach_ + 1;
    std::vector<std::vector<std::uint8_t>> covered(static_cast<std::size_t>(ring),
                                                   std::vector<std::uint8_t>(static_cast<std::size_t>(sample_width_)));
    const auto count_row = [&](int row) {
        std::vector<std::uint8_t>& marks = covered[static_cast<std::size_t>(row % ring)];
        // Marks are 1 however many spreads overlap, so a sample counts once. The row is cleared at
        // once, for its place in the ring soon serves another row.
        lit_ += static_cast<std::uint64_t>(std::count(marks.begin(), marks.end(), std::uint8_t{1}));
        std::fill(marks.begin(), marks.end(), std::uint8_t{0});
    };
    for (int row = 0; row < sample_height_; ++row) {
        // With a reach of 2 the ring has 5 places. At row 7, row 4 can be reached no more, and it
        // is counted just before row 9, which takes the same place, may be marked.
        if (row - spread_reach_ - 1 >= 0) count_row(row - spread_reach_ - 1);
        const std::int64_t first = std::int64_t{row} * sample_width_;
        for (int column = 0; column < sample_width_; ++column) {
            const std::uint32_t count = samples_.count(first + column);
            if (count == 0) continue;
            points_ += count;
            const std::size_t quarter = count < spread_of_count_.size() ? spread_of_count_[count] : 0;
            if (quarter == 0) {
                covered[static_cast<std::size_t>(row % ring)][static_cast<std::size_t>(column)] = 1;
                continue;
            }
            const int half = spread_half_[quarter];
            for (int dy = -half; dy <= half; ++dy) {
                const int to_row = row + dy, across = reach_across[quarter][static_cast<std::size_t>(dy + half)];
                if (to_row < 0 || to_row >= sample_height_ || across < 0) continue;
                const int from = std::max(0, column - across), end = std::min(sample_width_, column + across + 1);
                std::fill_n(covered[static_cast<std::size_t>(to_row % ring)].begin() + from, end - from,
                            std::uint8_t{1});
            }
        }
    }
    // The loop above counted up to reach + 2 rows before the end; these are the rest.
    for (int row = std::max(0, sample_height_ - spread_reach_ - 1); row < sample_height_; ++row) count_row(row);
}

// Appends empty rows until `row` exists, the hued rows in step with the densities so that one
// index serves them all. `row` must not be above first_density_, as rows already dropped cannot
// come back.
std::vector<float>& shaded_rows::density_row(int row) {
    while (first_density_ + static_cast<int>(densities_.size()) <= row) {
        densities_.emplace_back(static_cast<std::size_t>(sample_width_), 0.0f);
        is_alpha_.push_back(false);
        if (hued_) {
            spread_counts_.emplace_back(static_cast<std::size_t>(sample_width_), 0.0f);
            spread_hues_.emplace_back(static_cast<std::size_t>(sample_width_), 0.0f);
        }
    }
    return densities_[static_cast<std::size_t>(row - first_density_)];
}

// Adds the points of one sample row to the densities of all rows in reach. It has to run once for
// each row, since a second run would add the same points again.
void shaded_rows::spread_row(int row) {
    const std::int64_t first = std::int64_t{row} * sample_width_;
    // The rows it may reach, made before any is taken by reference (a deque keeps them put).
    density_row(std::min(row + spread_reach_, sample_height_ - 1));
    std::vector<float>& own_row = density_row(row);
    // The hued rows beside a density row, by its row.
    const auto hued_row = [&](std::deque<std::vector<float>>& rows, int at) -> std::vector<float>& {
        return rows[static_cast<std::size_t>(at - first_density_)];
    };
    for (int column = 0; column < sample_width_; ++column) {
        const std::uint32_t count = samples_.count(first + column);
        if (count == 0) continue;
        const float hue = hued_ ? samples_.hue(first + column) : 0.0f;
        const std::size_t quarter = count < spread_of_count_.size() ? spread_of_count_[count] : 0;
        if (quarter == 0) {  // narrower than a sample: it stays where it is
            own_row[static_cast<std::size_t>(column)] += static_cast<float>(count);
            if (hued_) {
                hued_row(spread_counts_, row)[static_cast<std::size_t>(column)] += static_cast<float>(count);
                // Hues are summed weighted by points, so that dividing by the counts later gives
                // their mean.
                hued_row(spread_hues_, row)[static_cast<std::size_t>(column)] += static_cast<float>(count) * hue;
            }
            continue;
        }
        const std::vector<float>& spread = spreads_[quarter];
        const int half = spread_half_[quarter], side = 2 * half + 1;
        const int from_column = std::max(0, column - half), end_column = std::min(sample_width_, column + half + 1);
        const int from_row = std::max(0, row - half), end_row = std::min(sample_height_, row + half + 1);
        // By the picture's edge, what would fall beyond it stays inside: the weights within
        // are scaled to sum to 1, so that no point is lost there.
        float points = static_cast<float>(count);
        // For a radius of 1.5 in the first column, away from the corners, about 0.854 of the
        // weight lies inside, so a count of 10 is spread as 11.7 and its shares inside still add
        // up to 10. The middle is inside the picture, so the divisor is above zero.
        if (end_column - from_column < side || end_row - from_row < side) {
            float inside = 0;
            for (int to_row = from_row; to_row < end_row; ++to_row)
                for (int to_column = from_column; to_column < end_column; ++to_column)
                    inside +=
                        spread[static_cast<std::size_t>((to_row - row + half) * side + to_column - column + half)];
            points /= inside;
        }
        for (int to_row = from_row; to_row < end_row; ++to_row) {
            std::vector<float>& to = density_row(to_row);
            const float* weights = &spread[static_cast<std::size_t>((to_row - row + half) * side)];
            for (int to_column = from_column; to_column < end_column; ++to_column)
                to[static_cast<std::size_t>(to_column)] += points * weights[to_column - column + half];
            if (!hued_) continue;
            std::vector<float>& counts = hued_row(spread_counts_, to_row);
            std::vector<float>& hues = hued_row(spread_hues_, to_row);
            for (int to_column = from_column; to_column < end_column; ++to_column) {
                const float share = points * weights[to_column - column + half];
                counts[static_cast<std::size_t>(to_column)] += share;
                hues[static_cast<std::size_t>(to_column)] += share * hue;
            }
        }
    }
}

// Turns a density row into alphas in place, once; is_alpha_ keeps a second read from taking the
// logarithm again. No spread may reach the row afterwards, or points would be added to alphas, so
// next spreads all rows within reach first.
std::vector<float>& shaded_rows::alpha_row(int row) {
    std::vector<float>& values = density_row(row);
    const std::size_t at = static_cast<std::size_t>(row - first_density_);
    if (is_alpha_[at]) return values;
    // With brightness 1, a density equal to the mean gives log10(2), about 0.30, and nine times
    // the mean gives 1. Larger values are cut only after the filter, in next.
    const double over_expected = 1 / expected_;
    for (float& value : values)
        if (value > 0) value = static_cast<float>(tone_.brightness * std::log10(1 + value * over_expected));
    is_alpha_[at] = true;
    return values;
}

// Writes the next output row, 3 * width_ bytes, to `rgb`. The rows come strictly from the top, as
// the window only moves down; call it at most height_ times.
void shaded_rows::next(std::uint8_t* rgb) {
    const int first_sample = row_ * oversample_;
    const int lowest = std::min(sample_height_ - 1, first_sample + taps_.back().first);
    // Every row the filter reads is whole once the rows up to the widest spread below it are spread.
    for (const int last = std::min(sample_height_ - 1, lowest + spread_reach_); next_spread_ <= last; ++next_spread_)
        spread_row(next_spread_);
    // Down: the rows of the taps, their weights normalised on those inside the picture.
    std::fill(filtered_.begin(), filtered_.end(), 0.0f);
    // Empty without hues, so these two then do nothing.
    std::fill(filtered_counts_.begin(), filtered_counts_.end(), 0.0f);
    std::fill(filtered_hues_.begin(), filtered_hues_.end(), 0.0f);
    float down_sum = 0;
    for (const auto& [k, weight] : taps_) {
        const int row = first_sample + k;
        if (row < 0 || row >= sample_height_) continue;
        const std::vector<float>& alphas = alpha_row(row);
        for (std::size_t x = 0; x < filtered_.size(); ++x) filtered_[x] += weight * alphas[x];
        // By the top and bottom edges some taps have no row. The sum of those used is divided out
        // below, so the edge is not darkened.
        down_sum += weight;
        if (!hued_) continue;
        const std::size_t at = static_cast<std::size_t>(row - first_density_);
        for (std::size_t x = 0; x < filtered_.size(); ++x) {
            filtered_counts_[x] += weight * spread_counts_[at][x];
            filtered_hues_[x] += weight * spread_hues_[at][x];
        }
    }
    // Across, the same.
    for (int column = 0; column < width_; ++column) {
        float sum = 0, weights = 0;
        for (const auto& [k, weight] : taps_) {
            const int x = column * oversample_ + k;
            if (x < 0 || x >= sample_width_) continue;
            sum += weight * filtered_[static_cast<std::size_t>(x)];
            weights += weight;
        }
        // Dividing by both sums of weights makes this a true weighted mean of alphas. Brightness
        // may have taken it above 1, and the clamp keeps the step within the tables' 65536 places.
        const double alpha = std::clamp(static_cast<double>(sum / (weights * down_sum)), 0.0, 1.0);
        const auto step = static_cast<std::size_t>(std::lround(alpha * 65535));
        if (hued_) {
            hue_pixel(column, step, rgb + 3 * column);
            continue;
        }
        for (int channel = 0; channel < 3; ++channel) rgb[3 * column + channel] = table_->encoded[channel][step];
    }
    ++row_;
    // The rows above the next row's first tap are read no more.
    const int needed_from = row_ * oversample_ + taps_.front().first;
    // A row goes once it lies above the next pixel's first tap and no spread still to come can
    // reach it. With N = 2 the first tap is -1, so after pixel row 4 sample rows up to 8 may go
    // and row 9 stays. All the deques drop together, or their shared index would no longer fit.
    while (first_density_ < needed_from && !densities_.empty() && first_density_ < next_spread_ - spread_reach_) {
        densities_.pop_front();
        is_alpha_.pop_front();
        if (hued_) {
            spread_counts_.pop_front();
            spread_hues_.pop_front();
        }
        ++first_density_;
    }
}

// Colours one pixel from the sums that next has just filtered down, so it is only good for the row
// in hand. `step` gives the brightness and the mean hue the colour.
void shaded_rows::hue_pixel(int column, std::size_t step, std::uint8_t* rgb) const {
    // The coordinates filtered across as the counts are; their mean picks the colour.
    float counts = 0, hues = 0;
    for (const auto& [k, weight] : taps_) {
        const int x = column * oversample_ + k;
        if (x < 0 || x >= sample_width_) continue;
        counts += weight * filtered_counts_[static_cast<std::size_t>(x)];
        hues += weight * filtered_hues_[static_cast<std::size_t>(x)];
    }
    // The filter's weights are in both sums and cancel, so they need no normalising. Three points
    // of hue 0.3 and one of 0.7 on a sample give 1.6 / 4 = 0.4, entry 102. Without counts the step
    // is 0 too, and the pixel is black whatever the hue.
    const double hue = counts > 0 ? std::clamp(static_cast<double>(hues / counts), 0.0, 1.0) : 0.0;
    const std::array<float, 3>& colour =
        linear_colours_[static_cast<std::size_t>(std::lround(hue * (palette_entries - 1)))];
    // Brightness scales the colour in linear light; the product is encoded only at the end, as in
    // make_tone_table.
    const float level = levels_[step];
    for (std::size_t channel = 0; channel < 3; ++channel)
        rgb[channel] = encoded_[static_cast<std::size_t>(std::lround(std::min(level * colour[channel], 1.0f) * 65535))];
}

// Counts the samples spread so far, not the pixels written: it runs ahead of the rows returned by
// the widest spread's reach, and gets to the full number before the last rows are out.
std::int64_t shaded_rows::samples_done() const { return std::int64_t{next_spread_} * sample_width_; }

std::vector<std::uint8_t> shaded_picture(const view_marks& samples, std::array<std::uint8_t, 3> colour,
                                         const shading& tone, const spreading& estimation) {
    // The constructor already reads all the counts once, so part of the work is done before the
    // first row.
    shaded_rows rows(samples, colour, tone, estimation);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(rows.width()) * rows.height() * 3);
    for (int row = 0; row < rows.height(); ++row) rows.next(&rgb[static_cast<std::size_t>(row) * rows.width() * 3]);
    return rgb;
}

}  // namespace platform
