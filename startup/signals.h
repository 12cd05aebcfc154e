#pragma once
// The signals that end the program and the standard streams, made ready before anything else.

namespace startup {

// The termination signals give the terminal back and remove an unfinished file before the
// program ends by them; Ctrl+Z gives the terminal back until fg; a reader that goes away
// (SIGPIPE) does not end the run.
void install_signal_handlers();

// A standard stream that was closed is opened on /dev/null, so that no file the program opens
// later (a picture being saved) can take its number and receive prompts or be read as replies.
void fill_closed_standard_streams();

}  // namespace startup
