#include "platform/system/give_back.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "give_back_system.h"  // this library's own

namespace platform {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "read in signal handlers");

// A part of the terminal, held by its pair of sequences, and where to write them.
struct held_part {
    volatile sig_atomic_t fd = -1;
    const char* volatile take = nullptr;
    const char* volatile give_back = nullptr;
};
held_part parts[3];  // by terminal_part

void (*volatile put_back_settings)() = nullptr;
void (*volatile change_settings_again)() = nullptr;
void (*volatile remove_unfinished_file)() = nullptr;

// A progress line's write and the giving back take turns: a bar written just after the erase
// would stay on the screen.
std::atomic<bool> giving_back{false}, writing_progress{false};

void write_part(const held_part& part, bool take) {
    const int fd = part.fd;
    const char* sequence = take ? part.take : part.give_back;
    if (fd >= 0 && sequence) held::write_raw(fd, sequence);
}

}  // namespace

void hold_terminal_part(terminal_part part, int fd, const char* take, const char* give_back) {
    held_part& held = parts[static_cast<int>(part)];
    held.fd = -1;
    held.take = take;
    held.give_back = give_back;
    if (give_back) held.fd = fd;
}

void hold_terminal_settings(void (*put_back)(), void (*change_again)()) {
    put_back_settings = put_back;
    change_settings_again = change_again;
}

void hold_unfinished_file(void (*remove)()) { remove_unfinished_file = remove; }

namespace held {

bool begin_progress_write(int fd, const char* erase) {
    writing_progress = true;
    if (giving_back) return false;
    hold_terminal_part(terminal_part::progress_line, fd, nullptr, erase);
    return true;
}

void end_progress_write() { writing_progress = false; }

void give_back_terminal() {
    if (auto put_back = put_back_settings) put_back();
    write_part(parts[static_cast<int>(terminal_part::screen)], false);
    write_part(parts[static_cast<int>(terminal_part::title)], false);
    // A handler may have interrupted the thread that writes the line: up to 100 ms.
    giving_back = true;
    for (int waits = 0; writing_progress && waits < 100; ++waits) held::sleep_a_millisecond();
    write_part(parts[static_cast<int>(terminal_part::progress_line)], false);
}

void take_all_again() {
    if (auto change = change_settings_again) change();
    write_part(parts[static_cast<int>(terminal_part::screen)], true);
    write_part(parts[static_cast<int>(terminal_part::title)], true);
    giving_back = false;
}

}  // namespace held

void give_back_all() {
    held::give_back_terminal();
    if (auto remove = remove_unfinished_file) remove();
}

void end_at_once(std::string_view why) {
    give_back_all();
    held::write_raw(2, "fractal-tree: ");
    held::write_raw(2, why);
    held::write_raw(2, "\n");
    std::_Exit(1);
}

}  // namespace platform
