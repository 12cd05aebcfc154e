#pragma once
// The start and the end of a run: the command line, the backend, the save.
#include <optional>

#include "platform/run/options.h"

namespace platform {

// Reads the options and starts the backend they choose, with the environment as main
// receives it. Returns the exit status when the run ends here (help, version, a bad option,
// no display). From here on, a backend's close request ends the program through end_now.
std::optional<int> start(int argc, char* argv[], char* environment[]);

// After the closing key: with --again (and a key, not the end of the input), writes what the
// options ask for of this picture, sets the console up for the dialogue again and says true.
// The caller then starts the drawing afresh. Otherwise false: the run goes on to finish().
bool next_picture();

// The options this run was started with.
const options& chosen_options();

// Ends the run: lets the backend finish, saves the screen if asked. Returns the exit status.
int finish();

// Ends the program at once (the user closed the window): finish(), then exit with its status.
[[noreturn]] void end_now();

}  // namespace platform
