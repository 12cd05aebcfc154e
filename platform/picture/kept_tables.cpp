/*
 * Two small caches, each behind its own lock. A tone table is looked up by colour, gamma and
 * palette and made only on a miss; the screen's light is kept for one screen, compared whole. Both
 * are made while the lock is held, so a second thread asking meanwhile waits and can take the
 * first one's result.
 */
#include "platform/picture/kept_tables.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform {

namespace {

struct kept_tone {
    std::array<std::uint8_t, 3> colour;
    double gamma;
    // Compared by pointer, not by content; holding it here keeps its address from being reused by
    // another palette while the entry lasts.
    std::shared_ptr<const tone_palette> palette;
    std::shared_ptr<const tone_table> table;
};

// A handful: a window, a poster and a page's save at once, each in its own colour and gamma.
constexpr std::size_t most_tone_tables = 4;

}  // namespace

std::shared_ptr<const tone_table> kept_tone_table(std::array<std::uint8_t, 3> colour, double gamma,
                                                  const std::shared_ptr<const tone_palette>& palette) {
    static std::mutex lock;
    static std::vector<kept_tone> kept;  // the one used last first
    const std::lock_guard<std::mutex> hold(lock);
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const kept_tone& each) {
        return each.colour == colour && each.gamma == gamma && each.palette == palette;
    });
    if (found != kept.end()) {
        // Moves the entry to the front and keeps the others' order: A B C D with C found becomes C
        // A B D.
        std::rotate(kept.begin(), found, found + 1);
        return kept.front().table;
    }
    // The last is the one unused longest; callers still holding its table keep it alive.
    if (kept.size() == most_tone_tables) kept.pop_back();
    kept.insert(kept.begin(), {colour, gamma, palette,
                               std::make_shared<const tone_table>(palette ? make_tone_table(*palette, gamma)
                                                                          : make_tone_table(colour, gamma))});
    return kept.front().table;
}

std::shared_ptr<const tone_table> kept_tone_table(std::array<std::uint8_t, 3> colour, const shading& tone) {
    return kept_tone_table(colour, tone.gamma, tone.palette);
}

std::shared_ptr<const crt_light> kept_light(const screen_pixels& shown) {
    static std::mutex lock;
    static screen_pixels kept_for{};
    static std::shared_ptr<const crt_light> kept;
    const std::lock_guard<std::mutex> hold(lock);
    if (!kept || shown != kept_for) {
        kept = std::make_shared<const crt_light>(light_of(shown));
        kept_for = shown;
    }
    return kept;
}

}  // namespace platform
