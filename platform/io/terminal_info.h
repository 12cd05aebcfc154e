#pragma once
// What a file descriptor says of the terminal behind it.

#include "platform/system/failure.h"

namespace platform {

// Whether `fd` is a terminal (on Windows, a console: not the NUL device, which the C
// runtime's isatty counts as one).
bool is_terminal(int fd);

// How many columns the terminal has; 80 where it does not say.
int terminal_columns(int fd);

// Whether `error`, from a read or a write of `fd`, means that the terminal behind it has gone:
// hung up (as a closed ssh connection leaves it), where no SIGHUP may have reached the program.
// The terminal is lost then, not the input ended or the output closed.
bool terminal_lost(int fd, int error);
// "lost the terminal: " and why, where terminal_lost(fd, error); nothing otherwise.
failure lost_terminal(int fd, int error);
// Whether a read of `fd` that found the end of the input found a hung-up terminal instead.
bool terminal_hung_up(int fd);

// Makes the terminal take the escape sequences of a terminal (a Windows console must be asked
// to; elsewhere they always are).
void accept_escape_sequences(int fd);

}  // namespace platform
