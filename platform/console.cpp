/*
 * Carries the program's dialogue to the current backend and back: prompts out, replies in through
 * one shared reader, then a closing key, with a check after each step for a run asked to end.
 */
#include "platform/console.h"

#include <cassert>
#include <cstring>

#include "platform/backend.h"
#include "platform/reply.h"
#include "platform/title.h"

namespace platform {

namespace {

// Made on first use and shared by scanf and getch, so that getch can pass on to read_key what the
// reader still has pending.
reply_reader& replies() {
    static reply_reader reader([] { return current_backend().next_reply_byte(); });
    return reader;
}

}  // namespace

void printf(const char* text) {
    show_stage(run_stage::dialogue);
    current_backend().write_text(text);
    end_run_if_asked();
}

namespace {
bool asked_for_key = false;
int key_given = -1;
bool another_run = false;   // a dialogue after the first (--again)
bool first_reply = true;    // no reply read yet in this dialogue
}  // namespace

int scanf(const char* format, std::int64_t* value) {
    assert(std::strcmp(format, "%d") == 0);
    (void)format;
    const auto number = replies().read_number();
    end_run_if_asked();
    // Input that ends later in a dialogue, or in the first dialogue, gives -1 instead.
    if (!number && replies().ended() && another_run && first_reply) end_run();
    first_reply = false;
    if (!number) return replies().ended() ? -1 : 0;
    *value = *number;
    return 1;
}

bool key_was_asked() { return asked_for_key; }

int last_key() { return key_given; }

int getch() {
    asked_for_key = true;
    show_stage(run_stage::done);
    key_given = current_backend().read_key(replies().take_pending());
    end_run_if_asked();
    return key_given;
}

void begin_another_run() {
    asked_for_key = false;
    another_run = true;
    first_reply = true;
}

}  // namespace platform
