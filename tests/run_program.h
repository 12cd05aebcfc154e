#pragma once
// Running the built program the way a script does: arguments, bytes on standard input, and
// what comes back on standard output and standard error.
#include <string>
#include <vector>

struct program_result {
    int exit_status = -1;  // -1 when it did not exit normally
    int signal = 0;        // the signal that ended it, if one did
    std::string out, err;
    long peak_memory_kb = 0;  // the largest resident size it reached
    double seconds = 0;       // from start to end
};

struct program_run {
    std::vector<std::string> arguments;
    std::string input;
    bool close_input = false;         // standard input closed rather than a pipe
    bool keep_input_open = false;     // the pipe stays open after the input, until the end
    double input_after = 0;           // seconds from the start before the input is written
    bool input_non_blocking = false;  // standard input left non-blocking (O_NONBLOCK)
    enum class output { pipe, closed, broken } standard_output = output::pipe;
    int signal = 0;  // sent `signal_after` seconds after the start
    double signal_after = 0;
    bool as_nobody = false;                          // run as the unprivileged user "nobody" (when root)
    long process_limit = 0;                          // RLIMIT_NPROC, if given: how many tasks the user may have
    std::vector<std::string> environment_overrides;  // NAME=VALUE, or NAME alone to unset it
    // Commands for a child shell that then runs the program, as a user's shell would: limits
    // and redirections ("ulimit -f 20", "exec </tmp"). Standard input is then the shell's own
    // unless `input` is given.
    std::string shell_setup;
};

program_result run_program(const program_run& run);
inline program_result run_program(std::vector<std::string> arguments, std::string input) {
    program_run run;
    run.arguments = std::move(arguments);
    run.input = std::move(input);
    return run_program(run);
}

// The path of the built program.
std::string program_path();
