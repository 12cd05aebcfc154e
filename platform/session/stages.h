#pragma once
// The run and its stages: the stage it is at, whether it is ending and why, and where its
// dialogue is (a closing key asked for, the key that answered, a dialogue after the first with
// --again). Plain state that the session decides on; the backend is told by the session.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/port/backend.h"

namespace platform {

class run_stages {
public:
    std::optional<stage> now() const { return now_; }
    bool at(stage which) const { return now_ == which; }
    // Moves to `next`; true where it is a new stage, to be told once.
    bool enter(stage next);

    // The run is ending (the window was closed, the input ended with --again): the services
    // do nothing more, and a drawing stops where it is.
    bool ending() const { return ending_; }
    void end() { ending_ = true; }
    // A failure ends the run, with nothing saved; true for the first, which is the one said.
    bool fail();
    bool failed() const { return failed_; }

    // The closing key: asked for, and the key that came (-1: none, the input ended).
    void ask_for_key() { asked_for_key_ = true; }
    bool key_was_asked() const { return asked_for_key_; }
    void key_came(int key) { last_key_ = key; }
    bool key_came() const { return last_key_ >= 0; }

    // A reply is read: true where it is the first of a dialogue after the first, whose input
    // ending leaves nothing to draw.
    bool first_reply_again();
    // The dialogue again (--again): no key asked, no reply read yet.
    void start_again();
    // The replies read in this dialogue, as numbers, in turn.
    void reply_read(std::int64_t reply) { replies_.push_back(reply); }
    const std::vector<std::int64_t>& replies() const { return replies_; }

private:
    std::optional<stage> now_;
    bool ending_ = false;
    bool failed_ = false;
    bool asked_for_key_ = false;
    int last_key_ = -1;
    bool another_run_ = false;
    bool first_reply_ = true;
    std::vector<std::int64_t> replies_;
};

}  // namespace platform
