#include "platform/backends/web/view_memory.h"

#include <algorithm>

#include "platform/view/shading.h"
#include "platform/view/view.h"

namespace platform {

namespace {

// The engine's workers count a shaded view in a byte a sample each while all of them together
// take no more than this (engine::engine_settings' own_counts).
constexpr std::uint64_t workers_own_counts = std::uint64_t{256} << 20;
// Copies of the marks alive at once: the marks, the picture before, the frame the page shows
// and the next one, and the picture before copied for it while no marks have come.
constexpr std::uint64_t marks_copies = 5;
// A pixel of the picture: RGB shaded, RGBA for the canvas, and a save's RGB and PNG bytes.
constexpr std::uint64_t picture_bytes_a_pixel = 13;
// The rest: the sorted blocks of the workers, the rows of the shading, the engine's tables.
constexpr std::uint64_t slack = std::uint64_t{16} << 20;
// How far a view is made smaller to fit, each way, before it is given up.
constexpr int least_share = 8;

}  // namespace

std::uint64_t view_bytes(int width, int height, const view_memory_need& need) {
    const view shown{{}, width, height};
    const int oversample = need.shaded ? samples_fitted(shading{.oversample = need.oversample}, shown).oversample : 1;
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    const std::uint64_t samples = pixels * std::uint64_t(oversample) * std::uint64_t(oversample);
    const std::uint64_t marks = need.shaded ? 4 * samples : (samples + 7) / 8;
    const std::uint64_t own = need.shaded && need.workers * samples <= workers_own_counts ? need.workers * samples : 0;
    return marks_copies * marks + own + picture_bytes_a_pixel * pixels + slack;
}

std::optional<std::pair<int, int>> view_size_within(int width, int height, const view_memory_need& need,
                                                    std::uint64_t room) {
    if (width <= 0 || height <= 0) return std::nullopt;
    if (view_bytes(width, height, need) <= room) return std::pair{width, height};
    // The largest share of the size that fits, in 1/1024ths: the bytes grow with the share.
    const auto sized = [&](int share) {
        return std::pair{std::max(1, static_cast<int>(std::int64_t{width} * share / 1024)),
                         std::max(1, static_cast<int>(std::int64_t{height} * share / 1024))};
    };
    int low = 1024 / least_share, high = 1024;
    if (view_bytes(sized(low).first, sized(low).second, need) > room) return std::nullopt;
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        const auto [w, h] = sized(middle);
        (view_bytes(w, h, need) <= room ? low : high) = middle;
    }
    return sized(low);
}

}  // namespace platform
