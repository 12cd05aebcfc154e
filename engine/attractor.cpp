#include "engine/attractor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#include "engine/parallel_run.h"

namespace engine {

namespace {

// A composition w_i1 o ... o w_ik: x -> A x + t, its translation in two doubles each (hi + lo)
// so that fifty levels of sums keep it to far below a pixel of the deepest view; and the
// product of its maps' probabilities.
struct piece {
    double a11, a12, a21, a22;
    double tx, tx_low, ty, ty_low;
    double measure;
    // The colour coordinate of the address so far (hue.h): place[i1] / 2 + ... + place[ik] / 2^k,
    // and the weight, 2^-k, of all that follows.
    double hue, hue_weight;
};

struct linear_map {
    double a, b, c, d, e, f, probability;
};

// s + low exactly, as a sum and its rounding error (Knuth's two-sum).
inline void two_sum(double a, double b, double& sum, double& error) {
    sum = a + b;
    const double b_part = sum - a;
    error = (a - (sum - b_part)) + (b - b_part);
}

// The largest singular value of a 2 x 2 matrix: map 0 is singular, so its compositions have no
// determinant to go by.
inline double largest_singular_value(double a11, double a12, double a21, double a22) {
    const double squares = a11 * a11 + a12 * a12 + a21 * a21 + a22 * a22;
    const double det = std::fabs(a11 * a22 - a12 * a21);
    const double spread = (squares - 2 * det) * (squares + 2 * det);
    return std::sqrt((squares + std::sqrt(std::max(spread, 0.0))) / 2);
}

// The trunk's map sends the plane onto the line x = e by y alone, so each composition that ends
// in it is a segment: P(e, d y + f) for y as the tree's points have it. Its pieces all lie on
// that one line and overlap there ever more as they shrink, so the descent stops at it and
// spreads its measure along the segment by the tree's distribution of y (trunk_profile).
inline bool is_trunk_map(const linear_map& m) { return m.a == 0 && m.b == 0 && m.c == 0; }

// The share of the tree's measure below each of profile_bins + 1 heights, evenly spaced over
// the region's heights; between them it is taken as linear.
constexpr int profile_bins = 2048;
struct trunk_profile {
    double low = tree_region.y - tree_region.radius, step = 2 * tree_region.radius / profile_bins;
    std::vector<double> below = std::vector<double>(profile_bins + 1, 0.0);
    double at(double y) const {
        const double t = (y - low) / step;
        if (!(t > 0)) return 0;
        if (t >= profile_bins) return below[profile_bins];
        const int bin = static_cast<int>(t);
        return below[bin] + (t - bin) * (below[bin + 1] - below[bin]);
    }
};

// Map k's place on the palette (hue.h).
constexpr double hue_place(int k) { return k / 3.0; }

// How a band of the picture is descended: the view's pixels in the plane, and where they go.
struct band_descent {
    const linear_map* maps;
    const trunk_profile* profile;        // nullptr where no map is the trunk's
    double x0, y1, across, down, scale;  // scale: pixels per plane unit, the larger of the two
    double stop;                         // a piece stops below this fraction of a pixel
    int width, row_begin, row_end;
    double* measure;  // the whole picture's, of which this band writes its own rows
    // Where hued (nullptr: not), the measure times its colour coordinate, as `measure`; the
    // coordinate a piece's unknown rest adds is its mean by the measure.
    double* hue_measure = nullptr;
    double mean_place = 0;

    // The pixel at `column`, `row` (in the band) takes `mass` of measure at coordinate `hue`.
    void put(double column, double row, double mass, double hue) const {
        const std::size_t at =
            static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column);
        measure[at] += mass;
        if (hue_measure) hue_measure[at] += mass * hue;
    }

    void run() const {
        std::vector<piece> stack;
        stack.reserve(4096);
        stack.push_back({1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1});
        // Descendants' centres lie in the piece's disc; this covers the rounding of the centre.
        constexpr double margin = 1.0 / 1024;
        const double smallest = stop / scale;
        while (!stack.empty()) {
            const piece p = stack.back();
            stack.pop_back();
            const double lx = p.a11 * tree_region.x + p.a12 * tree_region.y;
            const double ly = p.a21 * tree_region.x + p.a22 * tree_region.y;
            const double column = ((p.tx - x0) + (p.tx_low + lx)) * across;
            const double row = ((y1 - p.ty) - (p.ty_low + ly)) * down;
            const double radius = largest_singular_value(p.a11, p.a12, p.a21, p.a22) * tree_region.radius;
            const double reach = radius * scale + margin;
            const double off_x = std::max({-column, column - width, 0.0});
            const double off_y = std::max({row_begin - row, row - row_end, 0.0});
            if (off_x * off_x + off_y * off_y > reach * reach) continue;
            if (radius < smallest) {
                const double c = std::floor(column), r = std::floor(row);
                if (c >= 0 && c < width && r >= row_begin && r < row_end)
                    put(c, r, p.measure, p.hue + p.hue_weight * mean_place);
                continue;
            }
            // Map 0 is taken first: the children are pushed last to first.
            for (int k = 3; k >= 0; --k) {
                const linear_map& m = maps[k];
                const double hue = p.hue + p.hue_weight / 2 * hue_place(k), hue_weight = p.hue_weight / 2;
                if (profile && is_trunk_map(m)) {
                    segment(p, m, hue + hue_weight * mean_place);
                    continue;
                }
                piece child;
                child.a11 = p.a11 * m.a + p.a12 * m.c;
                child.a12 = p.a11 * m.b + p.a12 * m.d;
                child.a21 = p.a21 * m.a + p.a22 * m.c;
                child.a22 = p.a21 * m.b + p.a22 * m.d;
                double error;
                two_sum(p.tx, p.a11 * m.e + p.a12 * m.f, child.tx, error);
                child.tx_low = p.tx_low + error;
                two_sum(p.ty, p.a21 * m.e + p.a22 * m.f, child.ty, error);
                child.ty_low = p.ty_low + error;
                child.measure = p.measure * m.probability;
                child.hue = hue;
                child.hue_weight = hue_weight;
                stack.push_back(child);
            }
        }
    }

    // p o m for the trunk's map m: the points S + y D, carrying p's measure times m's by the
    // profile of y, cut into lengths below `stop` of a pixel, each going to the pixel of its
    // middle, at coordinate `hue`; only the lengths near the band are visited.
    void segment(const piece& p, const linear_map& m, double hue) const {
        const double carried = p.measure * m.probability;
        const double sx = p.a11 * m.e + p.a12 * m.f, sy = p.a21 * m.e + p.a22 * m.f;
        const double column_start = ((p.tx - x0) + (p.tx_low + sx)) * across;
        const double row_start = ((y1 - p.ty) - (p.ty_low + sy)) * down;
        const double column_along = p.a12 * m.d * across, row_along = -p.a22 * m.d * down;
        double from = profile->low, to = profile->low + profile_bins * profile->step;
        // The heights whose points are within a pixel of the band.
        const auto clip = [&](double start, double along, double lowest, double highest) {
            if (along == 0) {
                if (start < lowest || start > highest) to = from - 1;
                return;
            }
            double a = (lowest - start) / along, b = (highest - start) / along;
            if (a > b) std::swap(a, b);
            from = std::max(from, a);
            to = std::min(to, b);
        };
        clip(column_start, column_along, -1, width + 1);
        clip(row_start, row_along, row_begin - 1, row_end + 1);
        if (!(from < to)) return;
        const double length =
            std::sqrt(column_along * column_along + row_along * row_along) * profile_bins * profile->step;
        const double pieces = std::max(1.0, std::ceil(length / stop));
        const double step = profile_bins * profile->step / pieces;
        const double first = std::max(0.0, std::floor((from - profile->low) / step));
        const double last = std::min(pieces, std::ceil((to - profile->low) / step));
        for (double n = first; n < last; ++n) {
            const double y = profile->low + n * step;
            const double share = profile->at(y + step) - profile->at(y);
            if (share <= 0) continue;
            const double middle = y + step / 2;
            const double c = std::floor(column_start + middle * column_along);
            const double r = std::floor(row_start + middle * row_along);
            if (c >= 0 && c < width && r >= row_begin && r < row_end) put(c, r, carried * share, hue);
        }
    }
};

// The profile of the tree's heights, found as the fixed point of the descent itself: a
// picture one pixel wide and profile_bins high of the whole region, its segments spread by
// the profile found the round before, until a round changes no share by more than 10^-13.
trunk_profile profile_of(const linear_map* maps) {
    trunk_profile profile;
    for (int bin = 0; bin <= profile_bins; ++bin) profile.below[bin] = static_cast<double>(bin) / profile_bins;
    std::vector<double> heights(profile_bins);
    for (int round = 0; round < 200; ++round) {
        std::fill(heights.begin(), heights.end(), 0.0);
        band_descent descent{};
        descent.maps = maps;
        descent.profile = &profile;
        descent.x0 = tree_region.x - tree_region.radius;
        descent.y1 = profile.low + profile_bins * profile.step;
        descent.across = 1 / (2 * tree_region.radius);
        descent.down = 1 / profile.step;
        descent.scale = descent.down;
        descent.stop = finest_piece;
        descent.width = 1;
        descent.row_begin = 0;
        descent.row_end = profile_bins;
        descent.measure = heights.data();
        descent.run();
        // Rows are counted from the top.
        double sum = 0, change = 0;
        std::vector<double> below(profile_bins + 1, 0.0);
        for (int bin = 0; bin < profile_bins; ++bin) {
            sum += heights[static_cast<std::size_t>(profile_bins - 1 - bin)];
            below[static_cast<std::size_t>(bin) + 1] = sum;
        }
        for (int bin = 0; bin <= profile_bins; ++bin)
            change = std::max(
                change, std::fabs(below[static_cast<std::size_t>(bin)] - profile.below[static_cast<std::size_t>(bin)]));
        profile.below = below;
        if (change < 1e-13) break;
    }
    return profile;
}

// The maps of `table` as the descent takes them, and the profile of the trunk's heights for
// them (none where no map is the trunk's), made once for each table and kept.
struct descent_maps {
    linear_map maps[4];
    std::shared_ptr<const trunk_profile> profile;
};

descent_maps maps_of(const walk_table& table) {
    constexpr double shares = 32768;
    const int bounds[5] = {0, table.p0, table.p1, table.p2, static_cast<int>(shares)};
    descent_maps made;
    for (int k = 0; k < 4; ++k)
        made.maps[k] = {table.a[k],
                        table.b[k],
                        table.c[k],
                        table.d[k],
                        table.e[k],
                        table.f[k],
                        (bounds[k + 1] - bounds[k]) / shares};
    if (std::none_of(std::begin(made.maps), std::end(made.maps), is_trunk_map)) return made;
    static std::mutex profile_lock;
    static std::vector<std::pair<std::vector<double>, std::shared_ptr<const trunk_profile>>> profiles;
    std::vector<double> whole;
    for (const linear_map& m : made.maps) whole.insert(whole.end(), {m.a, m.b, m.c, m.d, m.e, m.f, m.probability});
    const std::lock_guard lock(profile_lock);
    for (const auto& [held, kept] : profiles)
        if (held == whole) made.profile = kept;
    if (!made.profile) {
        made.profile = std::make_shared<const trunk_profile>(profile_of(made.maps));
        profiles.emplace_back(whole, made.profile);
    }
    return made;
}

// The bands of all of a drawing's passes, and how many of them are done.
struct bands_done {
    std::uint64_t total = 0;
    std::atomic<std::uint64_t> done{0};
};

// What is done with a band's measure once it is descended, on the thread that descended it.
using band_written = std::function<void(int band)>;

// The measure of the bands from `first` to `end` of `shown`, its pieces stopping below `stop` of
// a pixel, into `rows` (from the first band's first row on), each band descended alone, on up to
// `threads` threads, this one among them; each band is `written` once descended. This thread
// tells the progress after each of its bands; where the display's turn is to be taken, this one
// alone descends them, taking it before each band but a drawing's first. Whether all of them
// were descended.
bool measure_bands(const descent_maps& maps, const platform::view& shown, double stop, int first, int end, double* rows,
                   unsigned threads, const platform::view_walk& how, bands_done& told, const band_written& written = {},
                   double* hue_rows = nullptr) {
    const int band_rows = attractor_band_rows(shown.height);
    band_descent base{};
    base.maps = maps.maps;
    base.profile = maps.profile.get();
    base.x0 = shown.rect.x0;
    base.y1 = shown.rect.y1;
    base.across = shown.width / (shown.rect.x1 - shown.rect.x0);
    base.down = shown.height / (shown.rect.y1 - shown.rect.y0);
    base.scale = std::max(base.across, base.down);
    base.stop = stop;
    base.width = shown.width;
    // The band's rows are its own in the whole picture; `rows` holds them from `first`'s on.
    base.measure = rows - static_cast<std::ptrdiff_t>(first) * band_rows * shown.width;
    if (hue_rows) {
        base.hue_measure = hue_rows - static_cast<std::ptrdiff_t>(first) * band_rows * shown.width;
        for (int k = 0; k < 4; ++k) base.mean_place += maps.maps[k].probability * hue_place(k);
    }
    std::atomic<int> next{first};
    std::atomic<bool> turned_away{false};
    const auto stopped = [&] { return how.given_up() || turned_away.load(std::memory_order_relaxed); };
    const auto descend = [&](int band) {
        band_descent descent = base;
        descent.row_begin = band * band_rows;
        descent.row_end = std::min(shown.height, descent.row_begin + band_rows);
        descent.run();
        if (written) written(band);
        ++told.done;
    };
    const auto work = [&] {
        for (int band = next++; band < end && !stopped(); band = next++) descend(band);
    };
    const auto own_work = [&] {
        for (int band = next++; band < end; band = next++) {
            if (how.turn && told.done.load() > 0 && !how.turn()) turned_away = true;
            if (stopped()) break;
            descend(band);
            if (how.drawn) how.drawn(told.done.load(), told.total);
        }
    };
    const unsigned wanted =
        how.turn ? 1 : std::min<unsigned>(threads ? threads : platform::usable_cores(), most_workers);
    {
        const worker_threads workers(std::min<unsigned>(wanted, static_cast<unsigned>(end - first)) - 1, work);
        own_work();
    }
    if (how.drawn) how.drawn(told.done.load(), told.total);
    return !stopped();
}

int bands_of(const platform::view& shown) {
    const int band_rows = attractor_band_rows(shown.height);
    return (shown.height + band_rows - 1) / band_rows;
}

// One pass of a drawing into `marks`, its pieces stopping below `stop` of a pixel: each band's
// marks once it is descended, counts `scale` times the measure; `over` a pass before, set where
// they differ from its, else where there is any (the marks are empty). Whether it was drawn
// whole.
bool draw_pass(const descent_maps& maps, platform::view_marks& marks, double stop, double scale, bool over,
               unsigned threads, const platform::view_walk& how, bands_done& told) {
    const platform::view& shown = marks.shown();
    // A few million pixels at a time (some 32 MB of doubles), in whole bands, as many as the
    // threads take at once.
    const int band_rows = attractor_band_rows(shown.height), bands = bands_of(shown);
    const int group =
        std::max(1, static_cast<int>((std::size_t{1} << 22) / (static_cast<std::size_t>(band_rows) * shown.width)));
    std::vector<double> rows, hue_rows;
    constexpr double most = std::numeric_limits<std::uint32_t>::max();
    const bool counted = marks.counted(), hued = marks.hued();
    for (int first = 0; first < bands; first += group) {
        const int end = std::min(bands, first + group);
        const std::int64_t begin = static_cast<std::int64_t>(first) * band_rows * shown.width;
        const std::int64_t stop_at = std::min<std::int64_t>(static_cast<std::int64_t>(end) * band_rows * shown.width,
                                                            static_cast<std::int64_t>(marks.pixels()));
        rows.assign(static_cast<std::size_t>(stop_at - begin), 0.0);
        if (hued) hue_rows.assign(rows.size(), 0.0);
        const auto written = [&](int band) {
            const std::int64_t from = static_cast<std::int64_t>(band) * band_rows * shown.width;
            const std::int64_t to = std::min(from + static_cast<std::int64_t>(band_rows) * shown.width, stop_at);
            for (std::int64_t pixel = from; pixel < to; ++pixel) {
                const double measure = rows[static_cast<std::size_t>(pixel - begin)];
                if (!over && !(measure > 0)) continue;
                std::uint32_t value = 0;
                if (measure > 0)
                    value = counted
                                ? static_cast<std::uint32_t>(std::min(most, std::max(1.0, std::round(measure * scale))))
                                : 1;
                if (hued) {
                    // The mean coordinate, in 255ths, times the points the marks keep it for.
                    const double mean = measure > 0 ? hue_rows[static_cast<std::size_t>(pixel - begin)] / measure : 0;
                    const auto sum = static_cast<std::uint32_t>(std::lround(
                        std::clamp(mean, 0.0, 1.0) * 255 * std::min(value, platform::view_marks::hued_points_kept)));
                    if (!over || marks.count(pixel) != value || marks.hue_sum(pixel) != sum)
                        marks.set_hued(pixel, value, sum);
                    continue;
                }
                if (!over || marks.count(pixel) != value) marks.set(pixel, value);
            }
        };
        // A view's coarse picture comes a group at a time: until then its display shows the
        // picture before (counts, which cannot be mixed with it, only once there are some).
        if (!over && how.coarse_first) {
            if (!measure_bands(maps, shown, stop, first, end, rows.data(), threads, how, told, {},
                               hued ? hue_rows.data() : nullptr))
                return false;
            for (int band = first; band < end; ++band) written(band);
            continue;
        }
        if (!measure_bands(maps, shown, stop, first, end, rows.data(), threads, how, told, written,
                           hued ? hue_rows.data() : nullptr))
            return false;
    }
    return true;
}

}  // namespace

int attractor_band_rows(int height) { return std::clamp((height + 63) / 64, 1, 16); }

std::vector<double> attractor_measure(const walk_table& table, const platform::view& shown, unsigned threads,
                                      const platform::view_walk& how, double stop) {
    const std::size_t pixels = static_cast<std::size_t>(shown.width) * static_cast<std::size_t>(shown.height);
    std::vector<double> measure(pixels, 0.0);
    if (pixels == 0) return measure;
    bands_done told;
    told.total = static_cast<std::uint64_t>(bands_of(shown));
    if (!measure_bands(maps_of(table), shown, stop, 0, bands_of(shown), measure.data(), threads, how, told))
        std::fill(measure.begin(), measure.end(), 0.0);
    return measure;
}

void draw_attractor(const walk_table& table, platform::view_marks& marks, const platform::view_walk& how,
                    unsigned threads) {
    const platform::view& shown = marks.shown();
    if (marks.pixels() == 0) return;
    const descent_maps maps = maps_of(table);
    bands_done told;
    told.total = static_cast<std::uint64_t>(bands_of(shown)) * (how.coarse_first ? 2 : 1);
    // The shading divides the counts by their mean over the lit samples, so their scale is free:
    // it is taken from the view drawn an eighth as fine each way, whose lit pixels each hold
    // at most 64 of this one's, so that the lit samples hold at least
    // attractor_counts_per_sample on average, which keeps the density estimation's spread (for
    // sparse counts) below a pixel. (The whole picture's mean would need it all at once: a
    // poster's 16384 x 16384 doubles are 2 GB.) The coarse picture's counts take the same scale.
    double scale = 0;
    if (marks.counted()) {
        const platform::view coarse{shown.rect, std::max(1, shown.width / 8), std::max(1, shown.height / 8)};
        told.total += static_cast<std::uint64_t>(bands_of(coarse));
        std::vector<double> measure(static_cast<std::size_t>(coarse.width) * static_cast<std::size_t>(coarse.height));
        if (!measure_bands(maps, coarse, finest_piece, 0, bands_of(coarse), measure.data(), threads, how, told)) return;
        double total = 0;
        std::size_t lit = 0;
        for (const double m : measure)
            if (m > 0) total += m, ++lit;
        if (lit == 0) return;
        const double fine = static_cast<double>(shown.width) * shown.height / (coarse.width * coarse.height);
        scale = attractor_counts_per_sample * fine * static_cast<double>(lit) / total;
    }
    // A view abandoned (or turned away) during its coarse picture never starts the fine one.
    if (how.coarse_first && !draw_pass(maps, marks, coarse_piece, scale, false, threads, how, told)) return;
    draw_pass(maps, marks, finest_piece, scale, how.coarse_first, threads, how, told);
}

}  // namespace engine
