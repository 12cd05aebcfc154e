#pragma once
// What the program takes from its system before anything else: its arguments, the standard
// streams, and the signals (or the console's events) that end it.
#include <string>
#include <vector>

namespace startup {

// The command line's arguments after the program's name, in UTF-8.
std::vector<std::string> program_arguments(int argc, char* argv[]);

// The termination signals (Ctrl+C and the like) give the terminal back and remove an
// unfinished file before the program ends by them; Ctrl+Z gives the terminal back until fg; a
// reader that goes away does not end the run.
void install_signal_handlers();

// A standard stream that was closed is opened on the null device, so that no file the program
// opens later (a picture being saved) can take its number and receive prompts or be read as
// replies; the streams carry bytes as they are.
void prepare_standard_streams();

}  // namespace startup
