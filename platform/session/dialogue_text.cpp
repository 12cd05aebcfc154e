// The dialogue as text on the backend's own streams: each call goes to the backend as it is.
#include "platform/session/dialogue.h"

namespace platform {

namespace {

class text_dialogue final : public dialogue {
public:
    explicit text_dialogue(dialogue_host& host) : host_(host) {}

    void write(std::string_view text) override {
        host_.display().write_text(text);
        host_.heard();
    }

    int next_reply_byte() override {
        const int byte = host_.display().next_reply_byte();
        host_.heard();
        return byte;
    }

    int read_key(reply_reader& replies) override {
        const int key = host_.display().read_key(replies.take_pending());
        host_.heard();
        return key;
    }

private:
    dialogue_host& host_;
};

}  // namespace

std::unique_ptr<dialogue> make_text_dialogue(dialogue_host& host) { return std::make_unique<text_dialogue>(host); }

}  // namespace platform
