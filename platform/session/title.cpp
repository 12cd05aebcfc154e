#include "platform/session/title.h"

namespace platform {

std::string title_text(stage now, std::optional<unsigned> percent, bool key_starts_again, const std::string& note, const std::string& view) {
    std::string title = "fractal-tree";
    if (now == stage::drawing && percent) title += " - " + std::to_string(*percent) + "% drawn";
    if (now == stage::waiting_for_key || now == stage::ended)
        title += key_starts_again ? " - done: a key starts the next one" : " - done: a key ends the run";
    if (!note.empty()) title += " - " + note;
    if (!view.empty()) title += " - " + view;
    return title;
}

}  // namespace platform
