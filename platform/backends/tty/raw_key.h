#pragma once
// One key press from a terminal, read raw.

namespace platform {

// Waits for one key press on the terminal `fd`, read without line editing and without echo,
// and returns its first byte (-1 if the terminal has gone). The terminal's settings are put
// back afterwards, and the rest of a multi-byte key is dropped with them.
int read_raw_key(int fd);

}  // namespace platform
