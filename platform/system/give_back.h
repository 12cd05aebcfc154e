#pragma once
// What the program has taken that every way out must give back: the terminal's settings and
// the parts of it that sequences took (its screen, its title, a progress line), and the file
// being written. The parts that take them put them here; the normal end gives each back where
// it was taken, and the ends that cannot wait for that (a termination signal, Ctrl+C, memory
// run out, a function that must not return) give back all of it here at once. Plain data only,
// so that a signal's handler may read it.
#include <string_view>

namespace platform {

// The parts of a terminal that a pair of sequences takes and gives back.
enum class terminal_part { screen, title, progress_line };

// `part` is held on `fd`: `take` took it (and takes it again when the program continues after
// Ctrl+Z), `give_back` gives it back. A `give_back` of nullptr: it is no longer held. The texts
// must stay valid while held.
void hold_terminal_part(terminal_part part, int fd, const char* take, const char* give_back);

// The terminal's settings are changed: `put_back` puts them back, `change_again` changes them
// again after Ctrl+Z; both must be safe in a signal handler. nullptr for both: they are as they were.
void hold_terminal_settings(void (*put_back)(), void (*change_again)());

// A file is being written: `remove` removes what there is of it, safely in a signal handler.
void hold_unfinished_file(void (*remove)());

// A progress line's text written by `write(fd, text)`, in turns with give_back_all (which
// comes from another thread, or a signal), so that a line written just after the giving back
// cannot stay on the screen; `erase` erases the line, for give_back_all.
template <typename Write>
auto write_progress_line(int fd, std::string_view text, const char* erase, Write write) -> decltype(write(fd, text));

// Gives back all that is held: the settings, the screen, the title, the progress line, and the
// unfinished file. Safe in a signal handler; waits a little for a progress line being written.
void give_back_all();

// The end for code that cannot return (a connection that has died under a library): all is
// given back, "fractal-tree: `why`" said on standard error, and the program exits with 1 at
// once, saving nothing.
[[noreturn]] void end_at_once(std::string_view why);

// Ctrl+C pressed in the program's own window: the end that Ctrl+C gives in a terminal (all
// given back, the program ended by SIGINT, which a shell reports as 130), whatever the
// program was started with (SIGINT ignored, as for a background job, included). POSIX only.
[[noreturn]] void end_as_interrupted();

// Ctrl+Z (SIGTSTP) gives the terminal back before the program stops (the file being written
// stays, to be finished), and takes it again (settings, screen, title) when it continues;
// take_resumed() then says so, once. stop_and_continue does it, for the thread that takes the
// signals (which holds SIGTSTP, as every thread does); handle_stop_and_continue makes a handler
// do it, where no such thread could be started. Either takes one Ctrl+Z at a time.
void stop_and_continue();
void handle_stop_and_continue();
bool take_resumed();
// A continue (SIGCONT) that came while the program ran, for the thread that takes the signals:
// a shell that had put it in the background (it was stopped and continued before the shell
// took the terminal, or `bg`) gives the terminal back with `fg`, so the program takes it again,
// once it is its own.
void take_terminal_again();
// The thread that calls this (main's, which waits for keys) has its wait cut short (EINTR)
// when the terminal has been taken again on another thread, so that it sees take_resumed() at
// once.
void wake_this_thread_on_resume();

namespace held {
// The turns of a progress line's writing (give_back.cpp).
bool begin_progress_write(int fd, const char* erase);
void end_progress_write();
}  // namespace held

template <typename Write>
auto write_progress_line(int fd, std::string_view text, const char* erase, Write write) -> decltype(write(fd, text)) {
    struct turn {
        bool mine;
        ~turn() { held::end_progress_write(); }
    } const now{held::begin_progress_write(fd, erase)};
    if (!now.mine) return {};
    return write(fd, text);
}

}  // namespace platform
