#pragma once
// What a run does besides the calls of the original program, under plain names: another
// picture after the closing key (--again), and the run's end. They act on the run's session.

namespace platform {

// After the closing key: with --again (and a key, not the end of the input), writes what the
// options ask for of this picture, makes the dialogue ready again and says true; otherwise
// false.
bool next_picture();

// Ends the run: the display gives back what it took, and the screen is saved if asked.
// Returns the exit status.
int finish_run();

}  // namespace platform
