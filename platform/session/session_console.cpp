// The console services of a session: printf, scanf and getch, through its dialogue
// (dialogue.h), at the stages of the run.
#include "platform/session/session.h"

namespace platform {

void session::write(std::string_view text) {
    if (ending_) return;
    enter_stage(stage::dialogue);
    dialogue_->write(text);
}

int session::read_number(std::int64_t* value) {
    const auto number = replies_.read_number();
    // With --again, input that has ended before the first reply of a dialogue leaves nothing
    // to draw: the run ends there.
    if (!number && replies_.ended() && another_run_ && first_reply_) ending_ = true;
    first_reply_ = false;
    if (!number) return replies_.ended() ? -1 : 0;
    *value = *number;
    return 1;
}

int session::next_reply_byte() {
    if (ending_) return -1;
    const int byte = dialogue_->next_reply_byte();
    return ending_ ? -1 : byte;
}

int session::read_key() {
    if (ending_) return -1;
    asked_for_key_ = true;
    enter_stage(stage::waiting_for_key);
    present(row_band::whole());
    last_key_ = dialogue_->read_key(replies_);
    return last_key_;
}

}  // namespace platform
