/*
 * Builds the title's words from the values passed in, keeping no state. title_text joins the parts
 * that apply with " - " in a fixed order; an empty note, view or held string leaves its part out,
 * and the held words need a complete view as well. view_title and points_held_text return such
 * strings, empty where the recipe shows no view.
 */
#include "platform/session/title.h"

#include <cstdio>

#include "platform/output/recipe.h"

namespace platform {

namespace {

// Fewer points than this a lit pixel are dots of their own, no longer the tree's shape.
constexpr std::uint64_t fewest_points_a_pixel = 4;

// "1,234,567": the digits in threes, as people read a long count.
std::string with_thousands(std::uint64_t number) {
    const std::string digits = std::to_string(number);
    std::string grouped;
    for (std::size_t at = 0; at < digits.size(); ++at) {
        // A comma goes in where a multiple of three digits is left: 1234567 gets one with 6 left
        // and one with 3 left.
        if (at > 0 && (digits.size() - at) % 3 == 0) grouped += ',';
        grouped += digits[at];
    }
    return grouped;
}

}  // namespace

std::string title_text(stage now, std::optional<unsigned> percent, bool key_starts_again, const std::string& note,
                       const std::string& view, bool view_complete, const std::string& held) {
    std::string title = "fractal-tree";
    if (now == stage::drawing && percent) title += " - " + std::to_string(*percent) + "% drawn";
    if (now == stage::waiting_for_key || now == stage::ended)
        title += key_starts_again ? " - done: a key starts the next one" : " - done: a key ends the run";
    if (!note.empty()) title += " - " + note;
    if (!view.empty() && view_complete) title += " - view complete";
    if (!view.empty() && view_complete && !held.empty()) title += " - " + held;
    if (!view.empty()) title += " - " + view;
    return title;
}

std::string points_held_text(const picture_recipe& recipe, std::uint64_t points, std::uint64_t lit_pixels) {
    if (!recipe.shown || recipe.attractor) return {};
    std::string words = with_thousands(points) + " of the run's points";
    // No lit pixel needs its own test, since no unsigned count is below 0. With 10 lit pixels, 36
    // points are too few and 40 are enough.
    if (lit_pixels == 0 || points < fewest_points_a_pixel * lit_pixels)
        words += " - the run's points end here: A shows the tree itself";
    return words;
}

std::string view_title(const picture_recipe& recipe) {
    if (!recipe.shown) return {};
    const double times = magnification(recipe.shown->rect);
    char magnified[32];
    // Two significant digits below 10 (2.53 gives "2.5x"), whole numbers from there on (25.3 gives
    // "25x").
    std::snprintf(magnified, sizeof magnified, times < 10 ? "%.2gx" : "%.0fx", times);
    const std::string words = recipe.attractor ? "the tree itself, " : "";
    return words + magnified + ": " + command_of(recipe);
}

}  // namespace platform
