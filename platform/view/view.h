#pragma once
// A view: a rectangle of the plane of the maps (the floats x, y the tree's points have),
// drawn at a raster size. It is a second way of plotting the run's own points, beside the
// screen's: a pixel is lit when a point of the run falls in it.
//
// Column c (from the left) holds the points with x0 + c w <= x < x0 + (c + 1) w, and row r
// (from the top) those with y1 - (r + 1) h < y <= y1 - r h, where w and h are a pixel's width
// and height in the plane: x grows to the right and y upward. It is computed in double
// precision, as written in pixel_of, so that every processor finds the same pixels.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct plane_rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const plane_rect&) const = default;
};

// The largest picture a view is drawn at, across and down.
constexpr int most_view_pixels = 16384;

// The narrowest view, across: the run's points are floats, whose steps are near 2^-24 of
// their size, so that closer there is nothing more to see.
constexpr double narrowest_view = 1e-9;
// The widest view, across and down, and how far from the tree a view may lie: the whole tree
// is less than 1 across, so that farther out it is a dot. Within these a view's arithmetic
// (view.cpp) is exact: no sum or product of its coordinates can overflow.
constexpr double widest_view = 1000;
// The narrowest view of the tree itself (--attractor, engine/attractor.h), across:
// about 10^13 times closer than the whole screen. Its pixels, down to 2^-60 at the largest
// size, are found from translations held in two doubles each (some 2^-100 near the tree), so
// that the picture is still the one its rectangle asks for; narrower, the rectangle's own
// doubles (steps of 2^-54 near the tree) would be coarser than a tenth of a pixel.
constexpr double narrowest_tree_view = 1e-13;
constexpr double farthest_coordinate = 1e6;

struct view {
    plane_rect rect;
    int width = 0, height = 0;
    bool operator==(const view&) const = default;
};

// floor(n (a - b) / (p - q)) exactly, for whole numbers n up to most_view_pixels and p > q,
// given `guess`, which is at most one off: near the edge of a pixel, where the double
// arithmetic cannot tell on which side a point lies (view.cpp).
double exact_floor(double a, double b, int n, double p, double q, double guess);

// A view's pixels, found for plane points.
class view_mapping {
public:
    explicit view_mapping(const view& shown)
        : rect_(shown.rect), across_(shown.width / (shown.rect.x1 - shown.rect.x0)),
          down_(shown.height / (shown.rect.y1 - shown.rect.y0)), width_(shown.width), height_(shown.height),
          trunk_column_(column_of(0.0f)) {}

    // The index (row * width + column) of the pixel that holds (x, y), or -1 outside the view.
    std::int64_t pixel_of(float x, float y) const {
        // The trunk's points, a tenth of them all, lie on x = 0, which a view centred on the
        // tree has on the edge of a column: its column is found once.
        const double column = x == 0 ? trunk_column_ : column_of(x);
        if (column < 0 || column >= width_) return -1;
        const double row =
            floor_of((rect_.y1 - static_cast<double>(y)) * down_, height_, rect_.y1, y, rect_.y1, rect_.y0);
        if (row < 0 || row >= height_) return -1;
        return static_cast<std::int64_t>(row) * width_ + static_cast<std::int64_t>(column);
    }

    // The column of the points on x = 0 (-1 where it is outside the view).
    double trunk_column() const { return trunk_column_; }

    // The double arithmetic's floor is the exact one unless `t` lies this near a whole number:
    // its error is below 2^-40 of the largest t of a view, 16384.
    static constexpr double near_an_edge = 1.0 / (1 << 20);

private:
    double column_of(float x) const {
        return floor_of((static_cast<double>(x) - rect_.x0) * across_, width_, x, rect_.x0, rect_.x1, rect_.x0);
    }

    // floor(n (a - b) / (p - q)), which `t` is in doubles; -1 for any t far outside 0 to n.
    static double floor_of(double t, int n, double a, double b, double p, double q) {
        if (!(t > -1 && t < n + 1)) return -1;
        // A conversion cuts toward zero: the floor from 0 on (and t below 0 is -1's, or an edge).
        const double whole = t >= 0 ? static_cast<double>(static_cast<std::int64_t>(t)) : -1;
        if (t - whole > near_an_edge && t - whole < 1 - near_an_edge) return whole;
        return exact_floor(a, b, n, p, q, whole);
    }

    plane_rect rect_;
    double across_, down_;
    int width_, height_;
    double trunk_column_;
};

// `rect` widened about its centre to the shape of `width` x `height` pixels (as it is where it
// has that shape already).
plane_rect fitted_to(const plane_rect& rect, int width, int height);

// Whether a view may show `rect`: finite, with an area, at most the widest view across and
// down, and within the farthest coordinates.
bool within_bounds(const plane_rect& rect);

// How much closer `rect` is than the whole screen, across.
double magnification(const plane_rect& rect);

// The plane the standard screen shows: its plotting window, 640 x 480 logical units, which a
// 4:3 display shows square; the whole tree lies within it. The tree hands it over with its
// scaling (set_whole_screen), before it draws; until then it is empty.
plane_rect whole_screen();
void set_whole_screen(const plane_rect& rect);

// "X0,Y0,X1,Y1" as an option gives it (shortest decimal forms), and read back; nothing for a
// text that is not four finite numbers.
std::string rect_text(const plane_rect& rect);
std::optional<plane_rect> read_rect(const std::string& text);
// A decimal number as people write one (a sign, digits with a point, an exponent; no "inf"),
// or nothing; and its shortest text that reads back the same.
std::optional<double> read_decimal(const std::string& text);
std::string number_text(double value);

// What a view of the run is drawn into: a mark a pixel (lit or not), or a count a pixel, for a
// picture shaded by the density of its points; and with counts, where hued (--hue-by maps), the
// sum of each pixel's points' colour coordinates beside its count (8 bytes a pixel in all, where
// counts alone take 4): each coordinate in steps of 1/255 (a palette's), summed in a whole
// number, so that the sum is the same in whatever order the threads add, as the count is.
// A pixel keeps the coordinates of its first hued_points_kept points, the most whose sum fits.
class view_marks {
public:
    view_marks(const view& shown, bool counted, bool hued = false);

    const view& shown() const { return view_; }
    bool counted() const { return counted_; }
    bool hued() const { return !hues_.empty(); }
    // Marks the pixel `index` (-1: none), from any of the threads that walk a view at once, and
    // while a display reads the marks. (Not while others count with the additions under a lock
    // below: a count_batch's.)
    void add_shared(std::int64_t index) {
        if (index < 0) return;
        const auto at = static_cast<std::size_t>(index);
        if (counted_) {
            __atomic_fetch_add(&count_at(at), 1u, __ATOMIC_RELAXED);
        } else {
            const auto bit = static_cast<std::uint8_t>(1u << (at & 7));
            // A pixel already lit is only read, so that a filled-in view costs no stores.
            if (!(__atomic_load_n(&bits_[at >> 3], __ATOMIC_RELAXED) & bit))
                __atomic_fetch_or(&bits_[at >> 3], bit, __ATOMIC_RELAXED);
        }
    }
    // The bits of marks that are not counted (nullptr for counts), for a walk that tests many
    // points at once before it lights the few not lit yet with add_shared: pixel `index` is bit
    // index & 7 of byte index >> 3, of (pixels() + 7) / 8. A walk only ever sets bits.
    const std::uint8_t* lit_bits() const { return counted_ ? nullptr : bits_.data(); }
    // Adds one to the count of each of `indices`, which are in order of their bands (as
    // count_batch sorts them): each band's under its own lock, so that many threads add at once
    // without an atomic addition a point. `band_ends` says where each band's indices end.
    void add_in_bands(const std::uint32_t* indices, const std::uint32_t* band_ends);
    // The same for hued marks, each point with its coordinate in 255ths, `hues[n]`.
    void add_hued_in_bands(const std::uint32_t* indices, const std::uint8_t* hues, const std::uint32_t* band_ends);
    static constexpr std::uint32_t hued_points_kept = std::uint32_t{1} << 24;  // 255 of them fit 32 bits
    // The sum of pixel `index`'s kept coordinates, in 255ths (hued marks).
    std::uint32_t hue_sum(std::int64_t index) const {
        const auto at = static_cast<std::size_t>(index);
        if (hues_[at >> band_bits].empty()) return 0;  // given back
        return __atomic_load_n(&hue_at(at), __ATOMIC_RELAXED);
    }
    // The mean coordinate of pixel `index`'s points, 0 to 1 (hued marks; 0 where it has none).
    float hue(std::int64_t index) const {
        const std::uint32_t many = std::min(count(index), hued_points_kept);
        return many ? static_cast<float>(hue_sum(index) / (255.0 * many)) : 0.0f;
    }
    // Makes the count of pixel `index` `value` and its coordinates' sum `sum`, as set() makes a
    // count (the sum first, so that a display that sees the count sees its sum).
    void set_hued(std::int64_t index, std::uint32_t value, std::uint32_t sum) {
        __atomic_store_n(&hue_at(static_cast<std::size_t>(index)), sum, __ATOMIC_RELAXED);
        set(index, value);
    }
    // Adds `own`, a count a pixel of one thread's (bytes), and sets it to zero, and 256 to each
    // pixel of `carried` (a byte's that ran over; sorted here): each band that has any under
    // the band's lock.
    void add_and_clear(std::uint8_t* own, std::uint32_t* carried, std::size_t carries);
    // Adds `times` to the count of pixel `index` under its band's lock, beside the additions
    // above (add_shared's atomic addition would race with theirs).
    void add_locked(std::int64_t index, std::uint32_t times);
    // Makes the mark of pixel `index` `value` (marks that are not counted: lit where it is not
    // 0), by an atomic store, while a display reads the marks: a picture drawn over one shown
    // before it, a pixel at a time, with no pixel black between the two. One thread a pixel,
    // and none adding to it meanwhile.
    void set(std::int64_t index, std::uint32_t value) {
        const auto at = static_cast<std::size_t>(index);
        if (counted_) {
            __atomic_store_n(&count_at(at), value, __ATOMIC_RELAXED);
            return;
        }
        // Bytes are shared with the pixels beside, which other threads may set meanwhile.
        const auto bit = static_cast<std::uint8_t>(1u << (at & 7));
        if (value)
            __atomic_fetch_or(&bits_[at >> 3], bit, __ATOMIC_RELAXED);
        else
            __atomic_fetch_and(&bits_[at >> 3], static_cast<std::uint8_t>(~bit), __ATOMIC_RELAXED);
    }
    std::size_t pixels() const {
        return static_cast<std::size_t>(view_.width) * static_cast<std::size_t>(view_.height);
    }
    // How many bands of counts there are (none for marks that are not counted).
    std::size_t bands() const { return counts_.size(); }
    static std::size_t band_of(std::uint32_t index) { return index >> band_bits; }
    // How many of the walked points fell in the view (lit, or counted): each walking thread
    // adds its own count now and then (a display reads it as the marks fill in, too).
    std::uint64_t points_held() const { return __atomic_load_n(&points_held_, __ATOMIC_RELAXED); }
    void add_points_held(std::uint64_t points) {
        if (points) __atomic_fetch_add(&points_held_, points, __ATOMIC_RELAXED);
    }
    // How many pixels are lit.
    std::uint64_t lit_pixels() const;
    // Every pixel unlit again, and no point held.
    void clear() {
        std::fill(bits_.begin(), bits_.end(), 0);
        for (auto& band : counts_) std::fill(band.begin(), band.end(), 0u);
        for (auto& band : hues_) std::fill(band.begin(), band.end(), 0u);
        __atomic_store_n(&points_held_, 0, __ATOMIC_RELAXED);
    }
    // Read as the marks fill in, too (a display shows a view while it is drawn).
    bool lit(std::int64_t index) const { return count(index) != 0; }
    std::uint32_t count(std::int64_t index) const {
        const auto at = static_cast<std::size_t>(index);
        if (counted_) {
            if (counts_[at >> band_bits].empty()) return 0;  // given back
            return __atomic_load_n(&count_at(at), __ATOMIC_RELAXED);
        }
        return __atomic_load_n(&bits_[at >> 3], __ATOMIC_RELAXED) >> (at & 7) & 1;
    }

    // The counts of the pixels before `index` are no longer needed (they have been written out):
    // their memory goes back to the system, so that a poster's file can grow meanwhile within
    // the memory its counts took. They read as 0 after this.
    void release_counts_before(std::int64_t index);

    // The marks as they stand, while they fill in too (the points held with them): a copy that
    // no thread writes, for a display to keep as long as it shows them.
    view_marks as_they_stand() const;
    // Marks of `to`, each lit (or counted, as many) where the pixel of these under its centre
    // is: this picture moved and scaled at once, to show while the marks of `to` fill in.
    view_marks resampled(const view& to, bool counted = false) const;
    // Whether any pixel is lit.
    bool any() const;
    // Lights every pixel that `other` (of the same view, not counted) has lit.
    void light_where(const view_marks& other);

private:
    // Counts come in bands of this many pixels, each its own allocation, which can be given back.
    static constexpr int band_bits = 16;
    std::uint32_t& count_at(std::size_t at) const {
        return counts_[at >> band_bits][at & ((std::size_t{1} << band_bits) - 1)];
    }
    std::uint32_t& hue_at(std::size_t at) const {
        return hues_[at >> band_bits][at & ((std::size_t{1} << band_bits) - 1)];
    }

    view view_;
    bool counted_;
    std::uint64_t points_held_ = 0;
    std::vector<std::uint8_t> bits_;
    mutable std::vector<std::vector<std::uint32_t>> counts_;
    mutable std::vector<std::vector<std::uint32_t>> hues_;  // hued counts' coordinate sums, in the same bands
    std::unique_ptr<std::mutex[]> band_locks_;
};

// The points one thread adds to a view's marks. An atomic addition for every point cost a
// shaded view ten times its drawing, most of it where the workers met on the same pixels (the
// trunk's), whose memory went from core to core with every addition. So counted marks take
// them in one of two ways: where the thread may have a byte a pixel of its own (a window's
// view), it counts there, and adds its counts to the marks now and then, a band at a time
// under the band's lock (a byte that runs over carries 256 at once); a larger picture (a
// poster, which must stay within 4 bytes a pixel in all) takes them a block at a time, sorted
// by band (view_marks::add_in_bands). Marks of lit pixels take each at once: setting a bit
// already set costs no store.
class count_batch {
public:
    // `own_bytes`: a byte a pixel of this thread's own (counted marks only).
    count_batch(view_marks& marks, bool own_bytes);
    ~count_batch() { send(); }
    count_batch(const count_batch&) = delete;
    count_batch& operator=(const count_batch&) = delete;

    void add(std::int64_t index) {
        if (!counted_) {
            marks_.add_shared(index);
            return;
        }
        if (index < 0) return;
        if (!own_.empty()) {
            if (++own_[static_cast<std::size_t>(index)] == 0) [[unlikely]]
                carry(index);
            return;
        }
        held_[size_++] = static_cast<std::uint32_t>(index);
        if (size_ == held_.size()) send();
    }
    // The byte a pixel it counts in, for a walk to add to as add() does (nothing: none); a byte
    // that runs over to 0 has 256 to carry, which go to the marks with the bytes.
    std::uint8_t* own_counts() { return own_.empty() ? nullptr : own_.data(); }
    [[gnu::cold]] void carry(std::int64_t index);
    // Between blocks of steps, `points` having come since the last: what is held goes to the
    // marks, so that a display shows it; own counts only once enough points have come since
    // they last went (each time twice as many, up to a few times the pixels), as adding them
    // takes a pass over the picture.
    void send_some(std::uint64_t points);
    // Everything held goes to the marks.
    void send();

private:
    view_marks& marks_;
    const bool counted_;
    std::vector<std::uint8_t> own_;
    std::vector<std::uint32_t> carried_;
    std::size_t carries_ = 0;
    std::uint64_t since_sent_ = 0, send_after_ = 0;
    std::vector<std::uint32_t> held_, sorted_, band_ends_;
    std::size_t size_ = 0;
};

// The points one thread adds to hued marks, each with its coordinate: a block at a time, sorted
// by band (view_marks::add_hued_in_bands), whatever the picture's size.
class hue_batch {
public:
    explicit hue_batch(view_marks& marks);
    ~hue_batch() { send(); }
    hue_batch(const hue_batch&) = delete;
    hue_batch& operator=(const hue_batch&) = delete;

    // Pixel `index` (-1: none) takes a point of coordinate `hue`, 0 to 1.
    void add(std::int64_t index, double hue) {
        if (index < 0) return;
        held_[size_] = static_cast<std::uint32_t>(index);
        hues_[size_++] = static_cast<std::uint8_t>(std::lround(hue * 255));
        if (size_ == held_.size()) send();
    }
    // Everything held goes to the marks.
    void send();

private:
    view_marks& marks_;
    std::vector<std::uint32_t> held_, sorted_, band_ends_;
    std::vector<std::uint8_t> hues_, sorted_hues_;
    std::size_t size_ = 0;
};

// How a view's points are walked into its marks: the first `most` of the run's points; the
// walk stops within a short block of steps once `abandoned` is set (the view is no longer
// wanted), and where it runs on the one thread that answers the user it takes `turn` between
// blocks (the display's events and a frame), stopping where that says false.
struct view_walk {
    // Each member has its initializer, so that a walk may name only the fields it sets.
    std::uint64_t most = UINT64_MAX;
    const std::atomic<bool>* abandoned = nullptr;
    std::function<bool()> turn = {};
    // Told how many points have been walked, now and then, on the thread that asked for the walk
    // (a poster's progress).
    std::function<void(std::uint64_t)> walked = {};
    // Where the walker's work is not the run's points (the tree itself, in bands): told the
    // share of it done, `done` of `total`, now and then, on the thread that asked.
    std::function<void(std::uint64_t done, std::uint64_t total)> drawn = {};
    // A view on show: where the walker has a coarse picture that comes sooner (the tree itself,
    // a few times sooner), that first, and then the fine one over it, pixel by pixel; the marks
    // it leaves are the fine picture's alone. (A poster is drawn fine at once.)
    bool coarse_first = false;

    bool given_up() const { return abandoned && abandoned->load(std::memory_order_relaxed); }
};
// What walks them: the drawing gives it, and the run keeps it for the views it shows and saves.
using view_walker = std::function<void(view_marks& marks, const view_walk& how)>;

}  // namespace platform
