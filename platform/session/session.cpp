#include "platform/session/session.h"

#include <cassert>
#include <cstdio>

#include "platform/output/recording.h"
#include "platform/session/title.h"
#include "session_shown_view.h"  // this library's own

namespace platform {

namespace {

// Shows nothing and reads nothing: the backend of a session made without one, and of one
// whose run has ended.
class no_backend final : public backend {
public:
    bool keeps_dialogue_as_text() const override { return true; }
    void wait_for_events(std::chrono::milliseconds, key_buffer&) override {}
};

session* current_session = nullptr;

}  // namespace

session::session(std::unique_ptr<backend> shown, session_settings settings)
    : settings_(std::move(settings)), previous_(current_session) {
    show_on(std::move(shown));
    current_session = this;
    start_recording();
}

void session::show_on(std::unique_ptr<backend> shown) {
    backend_ = shown ? std::move(shown) : std::make_unique<no_backend>();
    backend_->screen_ = &screen_;
    dialogue_ = backend_->keeps_dialogue_as_text() ? make_text_dialogue(*this) : make_screen_dialogue(*this, screen_);
}

session::~session() {
    end_view();
    assert(current_session == this);
    current_session = previous_;
}

session& session::current() {
    assert(current_session);
    return *current_session;
}

void session::heard_from_backend() {
    if (backend_->close_requested()) ending_ = true;
    if (const std::string why = backend_->take_failure(); !why.empty() && !failed_) {
        std::fprintf(stderr, "fractal-tree: %s\n", why.c_str());
        failed_ = ending_ = true;
    }
    if (std::string note = backend_->take_note(); !note.empty()) {
        note_ = std::move(note);
        update_title();
    }
    take_gestures();
    show_view();
    let_retired_views_go();
}

void session::enter_stage(stage now) {
    if (stage_ == now) return;
    stage_ = now;
    percent_.reset();
    note_.clear();
    // A view of a finished drawing takes all of its points; a new dialogue, and the end, none.
    if (now == stage::waiting_for_key) view_points_complete();
    if (now == stage::dialogue || now == stage::ended) end_view();
    // The title first, so that a backend that gives its title back at the end has set its last.
    if (now != stage::ended) update_title();
    backend_->stage_changed(now);
    heard_from_backend();
}

void session::update_title() {
    std::string title = title_text(stage_.value_or(stage::dialogue), percent_, settings_.again, note_, view_words());
    if (title == shown_title_) return;
    shown_title_ = std::move(title);
    backend_->show_title(shown_title_);
    heard_from_backend();
}

void session::present(row_band changed) {
    changed.add(dialogue_->take_changed());
    changed.add(changed_);
    changed_ = {};
    // A view is shown in place of the screen; the screen comes back whole after it.
    if (view_) {
        changed_ = row_band::whole();
        show_view();
        return;
    }
    last_present_ = std::chrono::steady_clock::now();
    backend_->present(dialogue_->shown(screen_), changed);
    presented_marks_ = nullptr;
    heard_from_backend();
}

// Now and then while drawing: the display answers, and shows the screen at its pace.
void session::look() {
    pixels_since_look_ = 0;
    if (std::chrono::steady_clock::now() - last_present_ < backend_->frame_interval()) return;
    backend_->wait_for_events(std::chrono::milliseconds(0), dialogue_->keys);
    heard_from_backend();
    present({});
}

void session::wait_for_events(std::chrono::milliseconds longest) {
    backend_->wait_for_events(wait_while_viewing(longest), dialogue_->keys);
    heard_from_backend();
}

// A wait of a paced drawing, cut into short ones so that the display answers meanwhile.
void session::wait(std::chrono::milliseconds length) {
    constexpr auto longest_wait = std::chrono::milliseconds(20);
    const auto until = std::chrono::steady_clock::now() + length;
    for (auto now = std::chrono::steady_clock::now(); now < until && !ending_; now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        wait_for_events(std::min(left, longest_wait));
        if (std::chrono::steady_clock::now() - last_present_ >= backend_->frame_interval()) present({});
    }
}

void session::set_video_mode() {
    screen_.fill(0);
    dialogue_->home();
    changed_.add(row_band::whole());
}

void session::clear_screen() {
    set_video_mode();
    present({});
}

void session::set_pixels(std::span<const pixel_position> pixels) {
    for (const pixel_position& pixel : pixels) pixels_since_look_ += put_pixel(pixel.column, pixel.row);
    if (pixels_since_look_ >= pixels_between_looks && !updating_) look();
}

void session::put_screen(const screen_pixels& earlier) {
    screen_ = earlier;
    changed_.add(row_band::whole());
}

short session::set_colour(std::int64_t n) {
    const short previous = colour_;
    colour_ = static_cast<std::uint64_t>(n) > 15 ? 15 : static_cast<short>(n);
    return previous;
}

}  // namespace platform
