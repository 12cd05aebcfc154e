#pragma once
// The title of the run, where the display has one (the window's, the terminal's, the page's):
// what the run is at, and the last thing worth a note (a picture saved).
#include <string>

namespace platform {

enum class run_stage { dialogue, drawing, done };

// The title for a stage: "fractal-tree"; "fractal-tree - 42% drawn"; "fractal-tree - done: a key
// ends the run" (or starts the next one); each with " - " and the note after it, if any.
std::string title_text(run_stage stage, unsigned percent, bool key_starts_again, const std::string& note);

// The services tell the backend's title what the run is at; it changes only when its text does.
// A new stage drops the note.
void show_stage(run_stage stage, unsigned percent = 0);
void show_note(const std::string& note);
// With --again, the closing key starts the next run instead of ending this one.
void set_key_starts_again(bool again);

}  // namespace platform
