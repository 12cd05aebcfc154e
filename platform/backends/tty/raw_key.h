#pragma once
// One key press from a terminal, read raw.

#include "platform/io/fd_input.h"
#include "platform/system/failure.h"

namespace platform {

// A key typed ahead, before the program asked for it (while it was drawing, say): kept, as a
// keyboard buffer keeps it. What is left of the last reply's line (`pending`, the byte the
// reply stopped at, and the rest of its line) is the reply's, not a key, and is dropped.
// Returns the key, or -1 when none was typed ahead into what `input` has read.
int key_typed_ahead(fd_input& input, int pending);

// One byte from a terminal already in single-key mode, or -1, with why in `lost` where the
// terminal has gone.
int read_key_byte(int fd, failure& lost);

// Waits for one key press on the terminal `fd`, read without line editing and without echo,
// and returns its first byte (-1 if none can come, with why in `lost` where the terminal has
// gone). The terminal's settings are put back afterwards, and the rest of a multi-byte key is
// dropped with them.
int read_raw_key(int fd, failure& lost);

}  // namespace platform
