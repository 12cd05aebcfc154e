#include "platform/session/title.h"

#include <cstdio>

#include "platform/output/recipe.h"

namespace platform {

std::string title_text(stage now, std::optional<unsigned> percent, bool key_starts_again, const std::string& note,
                       const std::string& view, bool view_complete) {
    std::string title = "fractal-tree";
    if (now == stage::drawing && percent) title += " - " + std::to_string(*percent) + "% drawn";
    if (now == stage::waiting_for_key || now == stage::ended)
        title += key_starts_again ? " - done: a key starts the next one" : " - done: a key ends the run";
    if (!note.empty()) title += " - " + note;
    if (!view.empty() && view_complete) title += " - view complete";
    if (!view.empty()) title += " - " + view;
    return title;
}

std::string view_title(const picture_recipe& recipe) {
    if (!recipe.shown) return {};
    const double times = magnification(recipe.shown->rect);
    char magnified[32];
    std::snprintf(magnified, sizeof magnified, times < 10 ? "%.2gx" : "%.0fx", times);
    const std::string words = recipe.attractor ? "the tree itself, " : "";
    return words + magnified + ": " + command_of(recipe);
}

}  // namespace platform
