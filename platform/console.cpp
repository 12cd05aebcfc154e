#include "platform/console.h"

#include <cassert>
#include <cstring>

#include "platform/backend.h"
#include "platform/reply.h"

namespace platform {

namespace {

reply_reader& replies() {
    static reply_reader reader([] { return current_backend().next_reply_byte(); });
    return reader;
}

}  // namespace

void printf(const char* text) {
    current_backend().write_text(text);
    end_run_if_asked();
}

int scanf(const char* format, std::int64_t* value) {
    assert(std::strcmp(format, "%d") == 0);
    (void)format;
    const auto number = replies().read_number();
    end_run_if_asked();
    if (!number) return replies().ended() ? -1 : 0;
    *value = *number;
    return 1;
}

namespace {
bool asked_for_key = false;
}

bool key_was_asked() { return asked_for_key; }

int getch() {
    asked_for_key = true;
    const int key = current_backend().read_key(replies().take_pending());
    end_run_if_asked();
    return key;
}

}  // namespace platform
