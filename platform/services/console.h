#pragma once
// The console services the program calls, under the names it calls them by. They act on the
// run's session (session.h).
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

}  // namespace platform
