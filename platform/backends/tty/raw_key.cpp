#include "platform/backends/tty/raw_key.h"

#include "platform/backends/tty/terminal_mode.h"
#include "platform/io/read_fd.h"

namespace platform {

int key_typed_ahead(fd_input& input, int pending) {
    for (int c = pending; c >= 0 && c != '\n';) c = input.next_buffered();
    return input.next_buffered();
}

int read_key_byte(int fd) {
    unsigned char key;
    return read_fd(fd, &key, 1) == 1 ? key : -1;
}

int read_raw_key(int fd) {
    terminal_mode_guard raw(fd, terminal_mode::single_key);
    if (!raw.active()) return -1;
    unsigned char key;
    return read_fd(fd, &key, 1) == 1 ? key : -1;
}

}  // namespace platform
