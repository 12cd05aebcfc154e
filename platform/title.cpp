/*
 * Keeps the run's stage, percentage and note, and builds the title from them. Showing a stage or a
 * note rebuilds it, and the backend is called when the text has changed. The choice of closing key
 * is only stored, and shows at the next rebuild.
 */
#include "platform/title.h"

#include "platform/backend.h"

namespace platform {

namespace {

run_stage shown_stage = run_stage::dialogue;
unsigned shown_percent = 0;
bool starts_again = false;
std::string shown_note;
std::string shown_title;

void update_title() {
    std::string title = title_text(shown_stage, shown_percent, starts_again, shown_note);
    // The stored title starts empty, which no built title is, so the first one gets through.
    if (title == shown_title) return;
    shown_title = std::move(title);
    current_backend().show_title(shown_title);
}

}  // namespace

std::string title_text(run_stage stage, unsigned percent, bool key_starts_again, const std::string& note) {
    std::string title = "fractal-tree";
    if (stage == run_stage::drawing) title += " - " + std::to_string(percent) + "% drawn";
    if (stage == run_stage::done) title += key_starts_again ? " - done: a key starts the next one" : " - done: a key ends the run";
    if (!note.empty()) title += " - " + note;
    return title;
}

void show_stage(run_stage stage, unsigned percent) {
    if (stage != shown_stage) shown_note.clear();
    shown_stage = stage;
    shown_percent = percent;
    update_title();
}

void show_note(const std::string& note) {
    shown_note = note;
    update_title();
}

void set_key_starts_again(bool again) { starts_again = again; }

}  // namespace platform
