#pragma once
// The start of a run: the command line, the signals and standard streams, the backend, and
// the session that owns the run from there on.
#include <memory>

#include "platform/session/session.h"

namespace startup {

struct started {
    std::unique_ptr<platform::session> run;  // none when the run ended at the start
    int exit_status = 0;                     // then: how it ended (help, a bad option, no display)
};

// Reads the options, gets the program ready for signals, and makes the backend they choose
// and the session over it, with the environment as main receives it.
started start(int argc, char* argv[], char* environment[]);

// For main, where memory ran out beyond what the run itself can do without (each picture and
// recording says so on its own): says so, gives the terminal back, leaves no unfinished file,
// and gives the exit status, 1.
int end_out_of_memory();

}  // namespace startup
