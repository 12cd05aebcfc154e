#pragma once
// The start and the end of a run: the command line, the backend, the save.
#include <optional>

namespace platform {

// Reads the options and starts the backend they choose, with the environment as main
// receives it. Returns the exit status when the run ends here (help, version, a bad option,
// no display). From here on, a backend's close request ends the program through end_now.
std::optional<int> start(int argc, char* argv[], char* environment[]);

// Ends the run: lets the backend finish, saves the screen if asked. Returns the exit status.
int finish();

// Ends the program at once (the user closed the window): finish(), then exit with its status.
[[noreturn]] void end_now();

}  // namespace platform
