/*
 * Passes each console call to the current session; scanf checks its format by assert alone, so
 * NDEBUG builds do not check it.
 */
#include "platform/services/console.h"

#include <cassert>
#include <cstring>

#include "platform/session/session.h"

namespace platform {

void printf(const char* text) { session::current().write(text); }

int scanf(const char* format, std::int64_t* value) {
    assert(std::strcmp(format, "%d") == 0);
    (void)format;
    return session::current().read_number(value);
}

int getch() { return session::current().read_key(); }

}  // namespace platform
