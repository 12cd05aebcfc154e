#include "platform/view/view.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// a + b as s + e exactly (Knuth's two-sum).
void two_sum(double a, double b, double& s, double& e) {
    s = a + b;
    const double bv = s - a;
    e = (a - (s - bv)) + (b - bv);
}

// A double as two of at most 26 significant bits each, whose sum it is (Veltkamp's split), so
// that each times a whole number below 2^27 is exact.
void split(double v, double& high, double& low) {
    const double c = 134217729.0 * v;  // 2^27 + 1
    high = c - (c - v);
    low = v - high;
}

// The sign of the exact sum of `terms`: they are gathered into an expansion, a sum of doubles
// that do not overlap, largest last, whose sign is that of its largest part (Shewchuk).
int sign_of_sum(const double* terms, int count) {
    double parts[32];
    int held = 0;
    for (int t = 0; t < count; ++t) {
        double carried = terms[t];
        int kept = 0;
        for (int p = 0; p < held; ++p) {
            double sum, error;
            two_sum(carried, parts[p], sum, error);
            if (error != 0) parts[kept++] = error;
            carried = sum;
        }
        if (carried != 0) parts[kept++] = carried;
        held = kept;
    }
    return held == 0 ? 0 : parts[held - 1] > 0 ? 1 : -1;
}

// Whether n (a - b) >= k (p - q), exactly.
bool at_least(double a, double b, int n, double p, double q, double k) {
    double d1, d2, s1, s2;
    two_sum(a, -b, d1, d2);
    two_sum(p, -q, s1, s2);
    double terms[8];
    int count = 0;
    for (const double v : {d1, d2}) {
        double high, low;
        split(v, high, low);
        terms[count++] = n * high;
        terms[count++] = n * low;
    }
    for (const double v : {s1, s2}) {
        double high, low;
        split(v, high, low);
        terms[count++] = -k * high;
        terms[count++] = -k * low;
    }
    return sign_of_sum(terms, count) >= 0;
}

}  // namespace

double exact_floor(double a, double b, int n, double p, double q, double guess) {
    // Whole numbers of pixels only: far outside the view the guess is right, or harmless.
    if (!(guess > -2 && guess < most_view_pixels + 2)) return guess;
    // The guess is at most one off, so two steps either way always reach the floor; a bound on
    // them keeps a rectangle beyond the view's bounds (where the sums could overflow) from
    // turning the search into an endless one.
    double k = guess;
    for (int step = 0; step < 2 && !at_least(a, b, n, p, q, k); ++step) --k;
    for (int step = 0; step < 2 && at_least(a, b, n, p, q, k + 1); ++step) ++k;
    return k;
}

plane_rect fitted_to(const plane_rect& rect, int width, int height) {
    const double across = rect.x1 - rect.x0, down = rect.y1 - rect.y0;
    const double shape = static_cast<double>(width) / height;
    plane_rect fitted = rect;
    // A shape that differs by no more than rounding (0.3 by 0.2 for 3 by 2) is the picture's.
    if (std::abs(across / down / shape - 1) < 1e-12) return fitted;
    if (across / down < shape) {
        const double middle = (rect.x0 + rect.x1) / 2, half = down * shape / 2;
        fitted.x0 = middle - half;
        fitted.x1 = middle + half;
    } else if (across / down > shape) {
        const double middle = (rect.y0 + rect.y1) / 2, half = across / shape / 2;
        fitted.y0 = middle - half;
        fitted.y1 = middle + half;
    }
    return fitted;
}

bool within_bounds(const plane_rect& rect) {
    const auto near = [](double coordinate) { return std::abs(coordinate) <= farthest_coordinate; };
    return near(rect.x0) && near(rect.y0) && near(rect.x1) && near(rect.y1) && rect.x0 < rect.x1 && rect.y0 < rect.y1 &&
           rect.x1 - rect.x0 <= widest_view && rect.y1 - rect.y0 <= widest_view;
}

namespace {
// Written before any view is drawn, and then again only where it changes, so that the threads
// that read it never see it written.
plane_rect whole_screen_rect{};
}  // namespace

plane_rect whole_screen() { return whole_screen_rect; }

void set_whole_screen(const plane_rect& rect) {
    if (!(rect == whole_screen_rect)) whole_screen_rect = rect;
}

namespace {

// A decimal number as people write one: a sign, digits with a point among or after them, and
// an exponent; no spaces, no hexadecimal, no "inf" or "nan".
bool is_decimal(const std::string& text) {
    std::size_t at = 0, digits = 0;
    const auto take_digits = [&] {
        std::size_t taken = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at, ++taken;
        return taken;
    };
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    digits += take_digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        digits += take_digits();
    }
    if (digits == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        if (take_digits() == 0) return false;
    }
    return at == text.size();
}

}  // namespace

// The shortest "%g" text that reads back as `value`. (The program keeps the C locale, so the
// decimal point is a point.)
std::string number_text(double value) {
    char text[40];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

std::optional<double> read_decimal(const std::string& text) {
    if (!is_decimal(text)) return std::nullopt;
    const double value = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

double magnification(const plane_rect& rect) {
    const plane_rect whole = whole_screen();
    return (whole.x1 - whole.x0) / (rect.x1 - rect.x0);
}

std::string rect_text(const plane_rect& rect) {
    return number_text(rect.x0) + "," + number_text(rect.y0) + "," + number_text(rect.x1) + "," + number_text(rect.y1);
}

std::optional<plane_rect> read_rect(const std::string& text) {
    double values[4];
    std::size_t from = 0;
    for (int n = 0; n < 4; ++n) {
        const std::size_t comma = n < 3 ? text.find(',', from) : text.size();
        if (comma == std::string::npos) return std::nullopt;
        const std::string number = text.substr(from, comma - from);
        if (!is_decimal(number)) return std::nullopt;
        values[n] = std::strtod(number.c_str(), nullptr);
        if (!std::isfinite(values[n])) return std::nullopt;
        from = comma + 1;
    }
    return plane_rect{values[0], values[1], values[2], values[3]};
}

view_marks::view_marks(const view& shown, bool counted, bool hued) : view_(shown), counted_(counted) {
    const auto pixels = static_cast<std::size_t>(shown.width) * static_cast<std::size_t>(shown.height);
    if (counted) {
        const std::size_t band = std::size_t{1} << band_bits;
        for (std::size_t from = 0; from < pixels; from += band) counts_.emplace_back(std::min(band, pixels - from), 0u);
        if (hued)
            for (std::size_t from = 0; from < pixels; from += band)
                hues_.emplace_back(std::min(band, pixels - from), 0u);
        band_locks_ = std::make_unique<std::mutex[]>(counts_.size());
    } else
        bits_.assign((pixels + 7) / 8, 0);
}

view_marks view_marks::as_they_stand() const {
    view_marks copy(view_, false);
    copy.counted_ = counted_;
    copy.points_held_ = points_held();
    if (!counted_) {
        for (std::size_t at = 0; at < bits_.size(); ++at)
            copy.bits_[at] = __atomic_load_n(&bits_[at], __ATOMIC_RELAXED);
        return copy;
    }
    copy.bits_.clear();
    copy.band_locks_ = std::make_unique<std::mutex[]>(counts_.size());
    copy.counts_.resize(counts_.size());
    for (std::size_t band = 0; band < counts_.size(); ++band) {
        copy.counts_[band].resize(counts_[band].size());
        for (std::size_t at = 0; at < counts_[band].size(); ++at)
            copy.counts_[band][at] = __atomic_load_n(&counts_[band][at], __ATOMIC_RELAXED);
    }
    copy.hues_.resize(hues_.size());
    for (std::size_t band = 0; band < hues_.size(); ++band) {
        copy.hues_[band].resize(hues_[band].size());
        for (std::size_t at = 0; at < hues_[band].size(); ++at)
            copy.hues_[band][at] = __atomic_load_n(&hues_[band][at], __ATOMIC_RELAXED);
    }
    return copy;
}

std::uint64_t view_marks::lit_pixels() const {
    std::uint64_t lit = 0;
    if (!counted_) {
        for (const std::uint8_t& eight : bits_) lit += std::popcount(__atomic_load_n(&eight, __ATOMIC_RELAXED));
        return lit;
    }
    for (std::int64_t at = 0, all = static_cast<std::int64_t>(pixels()); at < all; ++at) lit += count(at) != 0;
    return lit;
}

bool view_marks::any() const {
    for (std::int64_t at = 0, all = static_cast<std::int64_t>(pixels()); at < all; ++at)
        if (lit(at)) return true;
    return false;
}

view_marks view_marks::resampled(const view& to, bool counted) const {
    view_marks moved(to, counted, counted && hued());
    const plane_rect& from = view_.rect;
    const double across = (to.rect.x1 - to.rect.x0) / to.width, down = (to.rect.y1 - to.rect.y0) / to.height;
    // The pixel of these under each column's and each row's centre (-1: none).
    std::vector<std::int64_t> columns(static_cast<std::size_t>(to.width)), rows(static_cast<std::size_t>(to.height));
    for (int column = 0; column < to.width; ++column) {
        const double share = (to.rect.x0 + (column + 0.5) * across - from.x0) / (from.x1 - from.x0);
        columns[column] = share >= 0 && share < 1 ? static_cast<std::int64_t>(share * view_.width) : -1;
    }
    for (int row = 0; row < to.height; ++row) {
        const double share = (from.y1 - (to.rect.y1 - (row + 0.5) * down)) / (from.y1 - from.y0);
        rows[row] = share >= 0 && share < 1 ? static_cast<std::int64_t>(share * view_.height) : -1;
    }
    for (int row = 0; row < to.height; ++row) {
        if (rows[row] < 0) continue;
        const std::int64_t source = rows[row] * view_.width, out = static_cast<std::int64_t>(row) * to.width;
        for (int column = 0; column < to.width; ++column) {
            if (columns[column] < 0) continue;
            const std::uint32_t many = count(source + columns[column]);
            if (!many) continue;
            if (counted) {
                moved.count_at(static_cast<std::size_t>(out + column)) = many;
                if (moved.hued())
                    moved.hue_at(static_cast<std::size_t>(out + column)) = hue_sum(source + columns[column]);
            } else
                moved.add_shared(out + column);
        }
    }
    return moved;
}

void view_marks::light_where(const view_marks& other) {
    if (counted_ || other.counted_ || other.bits_.size() != bits_.size()) return;
    for (std::size_t at = 0; at < bits_.size(); ++at) bits_[at] |= other.bits_[at];
}

void view_marks::add_in_bands(const std::uint32_t* indices, const std::uint32_t* band_ends) {
    std::uint32_t from = 0;
    for (std::size_t band = 0; band < counts_.size(); from = band_ends[band], ++band) {
        if (band_ends[band] == from) continue;
        const std::lock_guard<std::mutex> hold(band_locks_[band]);
        // Under the band's lock no other thread adds here; the atomic load and store (plain
        // moves) are for a display that reads the counts meanwhile.
        std::uint32_t* const counts = counts_[band].data();
        if (!counts) continue;  // given back
        for (std::uint32_t n = from; n < band_ends[band]; ++n) {
            std::uint32_t& count = counts[indices[n] & ((std::uint32_t{1} << band_bits) - 1)];
            __atomic_store_n(&count, __atomic_load_n(&count, __ATOMIC_RELAXED) + 1, __ATOMIC_RELAXED);
        }
    }
}

void view_marks::add_hued_in_bands(const std::uint32_t* indices, const std::uint8_t* hues,
                                   const std::uint32_t* band_ends) {
    std::uint32_t from = 0;
    for (std::size_t band = 0; band < counts_.size(); from = band_ends[band], ++band) {
        if (band_ends[band] == from) continue;
        const std::lock_guard<std::mutex> hold(band_locks_[band]);
        std::uint32_t* const counts = counts_[band].data();
        std::uint32_t* const sums = hues_[band].data();
        if (!counts || !sums) continue;  // given back
        for (std::uint32_t n = from; n < band_ends[band]; ++n) {
            const std::uint32_t at = indices[n] & ((std::uint32_t{1} << band_bits) - 1);
            const std::uint32_t count = __atomic_load_n(&counts[at], __ATOMIC_RELAXED);
            // The sum first, so that a display that sees the count sees its sum.
            if (count < hued_points_kept)
                __atomic_store_n(&sums[at], __atomic_load_n(&sums[at], __ATOMIC_RELAXED) + hues[n], __ATOMIC_RELAXED);
            __atomic_store_n(&counts[at], count + 1, __ATOMIC_RELAXED);
        }
    }
}

void view_marks::add_and_clear(std::uint8_t* own, std::uint32_t* carried, std::size_t carries) {
    const std::size_t band_size = std::size_t{1} << band_bits;
    // The carries in the order of their bands, to be added with each band's bytes.
    std::sort(carried, carried + carries);
    std::vector<std::size_t> left;  // the bands whose lock another thread held, for a second look
    const auto add_band = [&](std::size_t band, bool wait) {
        std::uint8_t* const from = own + band * band_size;
        const std::size_t size = counts_[band].size();
        const std::uint32_t* const first_carry =
            std::lower_bound(carried, carried + carries, static_cast<std::uint32_t>(band * band_size));
        const std::uint32_t* const end_carry =
            std::lower_bound(first_carry, static_cast<const std::uint32_t*>(carried + carries),
                             static_cast<std::uint32_t>(band * band_size + size));
        // Most bands of a sparse picture have nothing: looked at eight bytes at a time.
        bool any = first_carry != end_carry;
        for (std::size_t at = 0; at + 8 <= size && !any; at += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, from + at, 8);
            any = eight != 0;
        }
        for (std::size_t at = size / 8 * 8; at < size && !any; ++at) any = from[at] != 0;
        if (!any) return true;
        std::unique_lock<std::mutex> hold(band_locks_[band], std::defer_lock);
        if (wait)
            hold.lock();
        else if (!hold.try_lock())
            return false;
        std::uint32_t* const counts = counts_[band].data();
        if (!counts) return true;  // given back
        // Under the band's lock no other thread adds here; the atomic loads and stores (plain
        // moves) are for a display that reads the counts meanwhile.
        for (std::size_t at = 0; at < size; ++at) {
            if (!from[at]) continue;
            __atomic_store_n(&counts[at], __atomic_load_n(&counts[at], __ATOMIC_RELAXED) + from[at], __ATOMIC_RELAXED);
            from[at] = 0;
        }
        for (const std::uint32_t* carry = first_carry; carry != end_carry; ++carry) {
            std::uint32_t& count = counts[*carry & (band_size - 1)];
            __atomic_store_n(&count, __atomic_load_n(&count, __ATOMIC_RELAXED) + 256, __ATOMIC_RELAXED);
        }
        return true;
    };
    // A band another thread is adding to is passed by and come back to, so that threads that
    // add at the same time take turns instead of queueing.
    for (std::size_t band = 0; band < counts_.size(); ++band)
        if (!add_band(band, false)) left.push_back(band);
    for (const std::size_t band : left) add_band(band, true);
}

void view_marks::add_locked(std::int64_t index, std::uint32_t times) {
    const auto at = static_cast<std::size_t>(index);
    const std::lock_guard<std::mutex> hold(band_locks_[at >> band_bits]);
    std::uint32_t& count = count_at(at);
    __atomic_store_n(&count, __atomic_load_n(&count, __ATOMIC_RELAXED) + times, __ATOMIC_RELAXED);
}

count_batch::count_batch(view_marks& marks, bool own_bytes) : marks_(marks), counted_(marks.counted()) {
    if (!counted_) return;
    if (own_bytes) {
        own_.assign(marks.pixels(), 0);
        carried_.resize(4096);
        send_after_ = std::uint64_t{1} << 17;  // the first points soon, for the first frame
        return;
    }
    // Enough that a band's lock is taken for many points at once, few enough to stay in the
    // processor's nearer caches.
    held_.resize(16384);
    sorted_.resize(held_.size());
    band_ends_.resize(marks.bands());
}

void count_batch::carry(std::int64_t index) {
    carried_[carries_++] = static_cast<std::uint32_t>(index);
    if (carries_ == carried_.size()) send();
}

void count_batch::send_some(std::uint64_t points) {
    if (own_.empty()) {
        send();
        return;
    }
    since_sent_ += points;
    if (since_sent_ < send_after_) return;
    send();
    send_after_ =
        std::min<std::uint64_t>(send_after_ * 2, std::max<std::uint64_t>(std::uint64_t{4} * own_.size(), 1u << 17));
}

namespace {

// A counting sort's first half: where each band's run of the first `size` indices begins in
// their sorted order, into `starts` (one a band), each moved on as an index is put in place.
void band_starts(const std::vector<std::uint32_t>& held, std::size_t size, std::vector<std::uint32_t>& starts) {
    std::fill(starts.begin(), starts.end(), 0u);
    for (std::size_t n = 0; n < size; ++n) ++starts[view_marks::band_of(held[n])];
    std::uint32_t place = 0;
    for (auto& start : starts) {
        const std::uint32_t in_band = start;
        start = place;
        place += in_band;
    }
}

}  // namespace

void count_batch::send() {
    if (!own_.empty()) {
        marks_.add_and_clear(own_.data(), carried_.data(), carries_);
        carries_ = 0;
        since_sent_ = 0;
        return;
    }
    if (size_ == 0) return;
    // Sorted by band, a counting sort: where each band begins, and each index put in its place.
    band_starts(held_, size_, band_ends_);
    for (std::size_t n = 0; n < size_; ++n) sorted_[band_ends_[view_marks::band_of(held_[n])]++] = held_[n];
    marks_.add_in_bands(sorted_.data(), band_ends_.data());
    size_ = 0;
}

void view_marks::release_counts_before(std::int64_t index) {
    if (!counted_ || index <= 0) return;
    const std::size_t whole_bands = static_cast<std::size_t>(index) >> band_bits;
    for (std::size_t band = 0; band < whole_bands && band < counts_.size(); ++band) {
        if (counts_[band].empty()) continue;
        std::vector<std::uint32_t>().swap(counts_[band]);
        if (band < hues_.size()) std::vector<std::uint32_t>().swap(hues_[band]);
    }
}

hue_batch::hue_batch(view_marks& marks)
    : marks_(marks), held_(16384), sorted_(16384), band_ends_(marks.bands()), hues_(16384), sorted_hues_(16384) {}

void hue_batch::send() {
    if (size_ == 0) return;
    // Sorted by band, a counting sort, as count_batch sorts its indices.
    band_starts(held_, size_, band_ends_);
    for (std::size_t n = 0; n < size_; ++n) {
        const std::uint32_t to = band_ends_[view_marks::band_of(held_[n])]++;
        sorted_[to] = held_[n];
        sorted_hues_[to] = hues_[n];
    }
    marks_.add_hued_in_bands(sorted_.data(), sorted_hues_.data(), band_ends_.data());
    size_ = 0;
}

}  // namespace platform
