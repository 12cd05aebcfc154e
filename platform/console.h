#pragma once
// The console services the program calls, under the names it calls them by.
#include <cstdint>

namespace platform {

// Writes a prompt; it is visible before the next read.
void printf(const char* text);

// Reads one "%d" reply into *value. As with the library's scanf, *value is left as it was when
// the input holds no number (returns 0) or has ended (returns -1); returns 1 when it was read.
// Only "%d" is understood.
int scanf(const char* format, std::int64_t* value);

// Waits for one key and returns its code, without echo; -1 when no key can come any more.
int getch();

// Whether the run has come to its closing key (so its picture is complete).
bool key_was_asked();
// What the last getch gave (-1: no key could come, the input has ended).
int last_key();

// The dialogue begins again in the same run (--again): the closing key is not asked yet. If the
// input has ended when the first reply of it is read, nothing is left to draw: the run ends
// there (through the run's ender).
void begin_another_run();

}  // namespace platform
