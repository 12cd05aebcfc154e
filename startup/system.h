#pragma once
// What the program takes from its system before anything else: its arguments, the standard
// streams, and the signals (or the console's events) that end it.
#include <filesystem>
#include <string>
#include <vector>

namespace startup {

// The command line's arguments after the program's name, in UTF-8.
std::vector<std::string> program_arguments(int argc, char* argv[]);

// Whether an argument is the system's own way of asking a program for help, besides -h and
// --help (Windows' /?).
bool asks_for_help_the_system_way(const std::string& argument);

// A file name given as an argument, as the system's own path.
std::filesystem::path path_of_argument(const std::string& argument);

// The termination signals (Ctrl+C and the like) give the terminal back and remove an
// unfinished file before the program ends by them; Ctrl+Z gives the terminal back until fg.
void install_signal_handlers();

// What the program was started with.
struct standard_streams {
    bool output_was_closed = false;
};
// A standard stream that was closed is opened on the null device, so that no file the program
// opens later (a picture being saved) can take its number and receive prompts or be read as
// replies; the streams carry bytes as they are. From here on, a reader that goes away makes a
// write fail, and does not end the program (so that even --help reports it).
standard_streams prepare_standard_streams();

}  // namespace startup
