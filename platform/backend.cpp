/*
 * Keeps the run's backend and the callbacks that start-up hands in, and turns what the backend
 * reports into calls of them. The hooks forward to the backend first and poll its reports
 * afterwards, so a request raised during the call is acted on at once.
 */
#include "platform/backend.h"

#include <thread>

namespace platform {

namespace {

// Shows nothing and reads nothing: the backend before start-up has chosen one.
class no_backend final : public backend {
public:
    void write_text(std::string_view) override {}
    int next_reply_byte() override { return -1; }
    int read_key(int) override { return -1; }
};

std::unique_ptr<backend> chosen_backend;
run_ender ender = nullptr;
lost_display_ender lost_ender = nullptr;
snapshot_taker snapshot = nullptr;

}  // namespace

backend& current_backend() {
    static no_backend nothing;
    return chosen_backend ? *chosen_backend : nothing;
}

// Destroys the backend set before, so a reference obtained earlier from current_backend() must not
// be used after this.
void set_backend(std::unique_ptr<backend> chosen) { chosen_backend = std::move(chosen); }

void set_run_ender(run_ender chosen) { ender = chosen; }

void set_lost_display_ender(lost_display_ender chosen) { lost_ender = chosen; }

void backend::pause(std::chrono::milliseconds length) { std::this_thread::sleep_for(length); }

void set_snapshot_taker(snapshot_taker taker) { snapshot = taker; }

void end_run_if_asked() {
    const backend& shown = current_backend();
    // A lost display comes first: its ender does not return, so neither a close request nor a
    // snapshot is served after it.
    if (lost_ender && !shown.display_lost().empty()) lost_ender(shown.display_lost().c_str());
    if (ender && shown.close_requested()) ender();
    serve_snapshot_request();
}

void end_run() {
    if (ender) ender();
}

void serve_snapshot_request() {
    backend& shown = current_backend();
    if (!shown.snapshot_requested()) return;
    // Cleared before the taker runs, so that a nested call from it would not take the same picture
    // again.
    shown.forget_snapshot_request();
    if (snapshot) snapshot();
}

void screen_changed() {
    current_backend().screen_changed();
    end_run_if_asked();
}

void drawing_in_progress() {
    current_backend().drawing_in_progress();
    end_run_if_asked();
}

}  // namespace platform
