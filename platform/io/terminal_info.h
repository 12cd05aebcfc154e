#pragma once
// What a file descriptor says of the terminal behind it.

namespace platform {

// Whether `fd` is a terminal (on Windows, a console: not the NUL device, which the C
// runtime's isatty counts as one).
bool is_terminal(int fd);

// How many columns the terminal has; 80 where it does not say.
int terminal_columns(int fd);

// Makes the terminal take the escape sequences of a terminal (a Windows console must be asked
// to; elsewhere they always are).
void accept_escape_sequences(int fd);

}  // namespace platform
