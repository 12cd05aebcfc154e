/*
 * Takes single keys from a terminal, either out of bytes already buffered or by a one-byte read
 * under a scoped mode change.
 */
#include "platform/backends/tty/raw_key.h"

#include <cerrno>

#include "platform/backends/tty/terminal_mode.h"
#include "platform/io/read_fd.h"
#include "platform/io/terminal_info.h"

namespace platform {

int key_typed_ahead(fd_input& input, int pending) {
    // A `pending` of '\n' or below 0 drops nothing.
    for (int c = pending; c >= 0 && c != '\n';) c = input.next_buffered();
    return input.next_buffered();
}

int read_key_byte(int fd, failure& lost) {
    unsigned char key;
    const long got = read_fd(fd, &key, 1);
    // A read of 0 bytes also returns -1, but leaves `lost` untouched.
    if (got < 0) lost = lost_terminal(fd, errno);
    return got == 1 ? key : -1;
}

int read_raw_key(int fd, failure& lost) {
    terminal_mode_guard raw(fd, terminal_mode::single_key);
    if (!raw.active()) return -1;
    return read_key_byte(fd, lost);
}

}  // namespace platform
