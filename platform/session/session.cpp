#include "platform/session/session.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <new>
#include <utility>
#include <variant>

#include "platform/output/snapshot.h"
#include "platform/port/view_keys.h"
#include "platform/session/title.h"

namespace platform {

namespace {

// Shows nothing and reads nothing: the backend of a session made without one, and of one
// whose run has ended.
class no_backend final : public backend {
public:
    bool keeps_dialogue_as_text() const override { return true; }
    void wait_for_events(std::chrono::milliseconds) override {}
};

session* current_session = nullptr;

// V's video: each step of the flight in this long, at this rate.
constexpr double video_seconds_a_step = 3;
constexpr int video_fps = 30;

output_settings outputs_of(const session_settings& settings) {
    return {settings.save_scale, settings.save_path, settings.record_path, settings.saved_view,
            settings.tones,      settings.look,      settings.video};
}

// Visits a report with the handler of its kind.
template <typename... Handlers>
struct handlers : Handlers... {
    using Handlers::operator()...;
};
template <typename... Handlers>
handlers(Handlers...) -> handlers<Handlers...>;

}  // namespace

session::session(std::unique_ptr<backend> shown, session_settings settings, view_explorer::marks_maker make_marks,
                 clock_reading now)
    : now_(std::move(now)), again_(settings.again), attractor_(settings.attractor), software_(settings.software),
      look_(settings.look), start_view_(settings.start_view), previous_(current_session),
      outputs_(outputs_of(settings)), drawing_(settings.plan, outputs_.record_scale(), now_),
      looking_(
          make_marks ? std::move(make_marks) : [this](const view& asked) { return marks_for(asked); },
          threads_can_start(), now_),
      tones_(settings.tones) {
    show_on(std::move(shown));
    current_session = this;
    // Replies typed ahead are in the keyboard's buffer, as the PC's took type-ahead; a text
    // dialogue reads them before its own stream.
    if (backend_->keeps_dialogue_as_text()) {
        typed_ahead_ = settings.typed_ahead;
    } else {
        for (const char c : settings.typed_ahead)
            keys_.push(c == '\n' ? key_event{key_kind::enter, '\r'}
                                 : key_event{key_kind::text, static_cast<unsigned char>(c)});
    }
}

void session::show_on(std::unique_ptr<backend> shown) {
    backend_ = shown ? std::move(shown) : std::make_unique<no_backend>();
    on_screen_ = backend_->keeps_dialogue_as_text() ? nullptr : std::make_unique<screen_dialogue>(screen_, now_);
}

session::~session() {
    looking_.give_up();
    assert(current_session == this);
    current_session = previous_;
}

session& session::current() {
    assert(current_session);
    return *current_session;
}

void session::take_reports() {
    // Handling a report calls the backend (a title, a frame), never this again: what those
    // calls report waits in the queue, and is taken by this same loop.
    assert(!taking_reports_);
    taking_reports_ = true;
    while (backend_->reports_waiting()) {
        taken now;
        for (backend_report& report : backend_->take_reports()) take(report, now);
        take_gestures(now.gestures);
        if (now.shaded) shade(*now.shaded);
        if (now.palette) tone_in(std::move(*now.palette));
        if (now.attractor) show_tree_itself(*now.attractor);
        // A picture, a link or a video asked for after a gesture, Shade or A in the same batch
        // is of what they made.
        for (int picture = 0; picture < now.snapshots; ++picture) note_ = snapshot();
        if (now.share) share();
        if (now.video) make_video();
        update_title();
    }
    // A view drawn on this thread that a report or a key cut short, and that nothing replaced.
    if (!run_.ending() && looking_.resume([this] { return view_turn(); })) show_view(true);
    show_view(false);
    // The steps of the history made and walked to: a backend with a history of its own follows.
    for (const view_explorer::history_step& step : looking_.history_news()) {
        picture_recipe now = recipe();
        now.shown = step.shown;
        backend_->show_step(now, step.number, step.made);
    }
    taking_reports_ = false;
}

std::unique_ptr<view_marks> session::marks_for(const view& shown) const {
    if (!tones_.shaded) return std::make_unique<view_marks>(shown, false);
    const shading tone = tone_of(shown);
    return std::make_unique<view_marks>(samples_of(shown, tone.oversample), true, tone.hue_by_maps);
}

void session::shade(bool shaded) {
    if (shaded == tones_.shaded) return;
    tones_.shaded = shaded;
    // The view shown is drawn again in marks of the other kind, from the run's points as far as
    // they go (the drawing and the dialogue are not run again).
    if (!run_.ending() && looking_.draw_again([this] { return view_turn(); })) show_view(true);
    update_title();
}

void session::tone_in(std::shared_ptr<const tone_palette> palette) {
    if (palette == tones_.shown.palette) return;
    tones_.shown.palette = tones_.saved.palette = std::move(palette);
    // The view shown is toned again from its counts as they stand: nothing is drawn again.
    if (const view* shown = looking_.shown(); shown && tones_.shaded && !run_.ending())
        if (std::shared_ptr<const view_marks> marks = looking_.marks_now(); marks && marks->counted())
            backend_->present_view(std::move(marks), colour_, tone_of(*shown));
    update_title();
}

void session::show_tree_itself(bool shown) {
    if (shown == attractor_) return;
    attractor_ = shown;
    looking_.set_walker(attractor_ ? tree_walker_ : points_walker_);
    backend_->show_tree_itself(attractor_);
    // The view shown is drawn again by the other walker (the drawing and the dialogue are not
    // run again); a view narrower than the run's points allow stays as it is.
    if (!run_.ending() && looking_.draw_again([this] { return view_turn(); })) show_view(true);
    update_title();
}

bool session::switches_tree_itself(const key_event& key) const {
    const bool looking = !run_.ending() && (run_.at(stage::drawing) || run_.at(stage::waiting_for_key));
    return looking && looking_.shown() && points_walker_ && tree_walker_ && key.kind == key_kind::text &&
           (key.code == 'a' || key.code == 'A');
}

bool session::asks_for_video(const key_event& key) const {
    return !run_.ending() && run_.at(stage::waiting_for_key) && looking_.walker() && key.kind == key_kind::text &&
           (key.code == 'v' || key.code == 'V');
}

void session::make_video() {
    show_help(false);
    if (video_.busy() || played_) return;
    // A display's button may ask while drawing: the run's points are still to come.
    if (run_.ending() || !run_.at(stage::waiting_for_key) || !looking_.walker()) {
        note_ = "a video can be made once the drawing is done";
        return update_title();
    }
    const std::vector<view> steps = looking_.steps_to_shown();
    if (steps.empty()) {
        note_ = "V makes a video of the views zoomed into: there are none yet";
        return update_title();
    }
    // At the size views are shown at, as yuv420p needs it: even. A display that records the
    // video shows its frames at the size of the view shown, which fits its memory.
    const auto name = backend_->next_video_name();
    if (const failure why = name ? failure() : video_encoder::unavailable(video_format::mp4)) {
        std::fprintf(stderr, "fractal-tree: cannot make a video: %s\n", why->c_str());
        note_ = "cannot make a video: " + *why;
        return update_title();
    }
    const auto size = name ? std::nullopt : backend_->view_size();
    const int width = std::max(2, (size ? size->first : steps.back().width) / 2 * 2);
    const int height = std::max(2, (size ? size->second : steps.back().height) / 2 * 2);
    flight_plan plan;
    plan.width = width;
    plan.height = height;
    plan.from = fitted_to(whole_screen(), width, height);
    plan.to = fitted_to(steps.front().rect, width, height);
    for (std::size_t step = 1; step < steps.size(); ++step)
        plan.then.push_back(fitted_to(steps[step].rect, width, height));
    plan.seconds = video_seconds_a_step;
    plan.fps = video_fps;
    plan.colour = colour_;
    plan.shaded = tones_.shaded;
    plan.tone = tone_of(view{plan.to, width, height});
    note_ = "video 0% made";
    update_title();
    if (name) {
        const int total = flight_plan_frames(plan);
        played_ = played_video{std::move(plan), *name, 0, total, now_()};
        backend_->record_video(true, played_->name, video_fps);
        return play_video_frame();
    }
    video_.start([plan = std::move(plan), walker = looking_.walker()](const flight_progress& progress,
                                                                      const std::atomic<bool>* stop) {
        return take_video(plan, walker, progress, stop);
    });
    follow_video();
}

void session::follow_video() {
    if (played_) return play_video_frame();
    if (!video_.busy()) return;
    if (const auto percent = video_.percent()) {
        note_ = "video " + std::to_string(*percent) + "% made";
    } else if (auto note = video_.take_note()) {
        note_ = std::move(*note);
    }
    update_title();
}

void session::play_video_frame() {
    if (!played_ || now_() < played_->due) return;
    const auto frame_length =
        std::chrono::duration_cast<clock_time::duration>(std::chrono::duration<double>(1.0 / video_fps));
    played_->due += frame_length;
    // The last frame stays on show for its time before the recording ends; then the view shown.
    if (played_->next == played_->total) {
        backend_->record_video(false, played_->name, video_fps);
        note_ = "saved " + played_->name;
        played_.reset();
        if (const view* shown = looking_.shown())
            if (std::shared_ptr<const view_marks> marks = looking_.marks_now())
                backend_->present_view(std::move(marks), colour_, tone_of(*shown));
        return update_title();
    }
    try {
        backend_->present_view(flight_plan_marks(played_->plan, played_->next, looking_.walker()), colour_,
                               played_->plan.tone);
    } catch (const std::bad_alloc&) {
        // No memory for this frame's marks: the frame before stays on show for its time.
    }
    ++played_->next;
    note_ = "video " + std::to_string(100 * played_->next / played_->total) + "% made";
    update_title();
}

void session::stop_video() {
    video_.stop();
    if (played_) backend_->record_video(false, played_->name, video_fps);
    played_.reset();
}

std::string session::snapshot() {
    const std::shared_ptr<const view_marks> shown = looking_.marks_now();
    const shading tone = looking_.shown() ? tone_of(*looking_.shown()) : shading{};
    // A backend that keeps its pictures itself is handed this one, under the name it gave.
    if (const auto name = backend_->next_picture_name()) {
        std::vector<std::uint8_t> png;
        try {
            png = outputs_.snapshot_png(screen_, shown, recipe(), tone, *name);
        } catch (const std::bad_alloc&) {
            return "cannot save a picture: out of memory";
        }
        if (png.empty()) return "cannot save a picture: it could not be encoded";
        backend_->keep_picture(*name, png);
        return "saved " + *name;
    }
    return outputs_.snapshot(screen_, shown, recipe(), tone);
}

void session::share() { backend_->share(shown_recipe()); }

void session::take(backend_report& report, taken& now) {
    std::visit(handlers{
                   [this](close_requested&) { run_.end(); },
                   [this](failure_reported& failed) {
                       if (run_.fail()) std::fprintf(stderr, "fractal-tree: %s\n", failed.why.c_str());
                   },
                   [this](note_reported& note) { note_ = std::move(note.text); },
                   [&now](snapshot_requested&) { ++now.snapshots; },
                   [&now](gesture_reported& asked) { now.gestures.push_back(asked.gesture); },
                   [this](look_switched& switched) { look_ = switched.look; },
                   [this, &now](key_pressed& pressed) {
                       if (asks_for_video(pressed.key)) {
                           now.video = true;
                           return;
                       }
                       if (!switches_tree_itself(pressed.key)) return take_key(pressed.key);
                       now.attractor = !now.attractor.value_or(attractor_);
                   },
                   [&now](shade_switched& asked) { now.shaded = asked.shaded; },
                   [&now](share_requested&) { now.share = true; },
                   [&now](video_requested&) { now.video = true; },
                   [&now](attractor_switched& asked) { now.attractor = asked.shown; },
                   [&now](palette_switched& asked) { now.palette = std::move(asked.palette); },
               },
               report);
}

void session::take_key(const key_event& key) {
    const bool looking = !run_.ending() && (run_.at(stage::drawing) || run_.at(stage::waiting_for_key));
    // The help goes on the next key, which then does what it does; F1 or ? again only takes it.
    if (help_shown_) {
        show_help(false);
        if (asks_for_help(key)) return;
    }
    if (looking && asks_for_help(key)) {
        show_help(true);
        return;
    }
    // A key in a view never ends the run: only those that look act there (as gestures).
    if (looking && looking_.shown()) return;
    // Into the keyboard buffer, where it waits for the dialogue; a gesture taken meanwhile
    // neither takes nor drops it.
    keys_.push(key);
}

void session::show_help(bool shown) {
    if (shown == help_shown_) return;
    help_shown_ = shown;
    backend_->show_help(shown);
}

void session::take_gestures(std::span<const view_gesture> gestures) {
    // A view is of the run's points: there are some once the drawing has begun.
    if (gestures.empty() || run_.ending() || !(run_.at(stage::drawing) || run_.at(stage::waiting_for_key))) return;
    // The user's gesture takes the help away, as a key does; a window resized keeps it.
    if (std::any_of(gestures.begin(), gestures.end(),
                    [](const view_gesture& gesture) { return gesture.what != view_gesture::kind::resize; }))
        show_help(false);
    const std::uint64_t points = run_.at(stage::drawing) ? drawing_.points_drawn() : UINT64_MAX;
    // The tree itself goes on where the run's points (floats) have nothing more to show.
    const double narrowest = attractor_ ? narrowest_tree_view : narrowest_view;
    switch (looking_.take(
        gestures, points, screen_, [this] { return view_turn(); }, narrowest)) {
        case view_explorer::change::none: break;
        case view_explorer::change::new_view: show_view(true); break;
        case view_explorer::change::screen_again: show_screen(row_band::whole()); break;
    }
}

void session::enter_stage(stage now) {
    if (!run_.enter(now)) return;
    drawing_.forget_percent();
    note_.clear();
    // A view of a finished drawing takes all of its points; a new dialogue, and the end, none.
    if (now == stage::waiting_for_key && looking_.complete([this] { return view_turn(); })) show_view(true);
    if (now == stage::dialogue || now == stage::ended) {
        // A video being made stops (its file keeps the frames so far): the next drawing, or
        // none, is no longer the points it walks.
        stop_video();
        looking_.give_up();
        show_help(false);
    }
    // The finished picture is on show before the title says it is done.
    if (now == stage::waiting_for_key) show_screen(row_band::whole());
    // The title first, so that a backend that gives its title back at the end has set its last.
    if (now != stage::ended) update_title();
    backend_->stage_changed(now);
    take_reports();
}

void session::update_title() {
    const picture_recipe shown = shown_recipe();
    // How many of the run's points a complete view holds.
    const auto held = looking_.held_on_show();
    std::string title =
        title_text(run_.now().value_or(stage::dialogue), drawing_.percent(), again_, note_, view_title(shown),
                   looking_.complete_on_show(), held ? points_held_text(shown, held->points, held->lit_pixels) : "");
    if (title == shown_title_) return;
    shown_title_ = std::move(title);
    backend_->show_title(shown_title_);
}

void session::present(row_band changed) {
    show_screen(changed);
    take_reports();
}

void session::show_screen(row_band changed) {
    if (on_screen_) changed.add(on_screen_->take_changed());
    changed.add(changed_);
    changed_ = {};
    // A view is shown in place of the screen; the screen comes back whole after it.
    if (looking_.shown()) {
        changed_ = row_band::whole();
        show_view(false);
        return;
    }
    last_frame_ = now_();
    const screen_pixels& shown = on_screen_ ? on_screen_->shown(screen_, backend_->has_keyboard()) : screen_;
    backend_->present({shown, screen_, changed});
}

void session::show_view(bool now) {
    if (!looking_.filling_in() || (!now && !frame_due())) return;
    std::shared_ptr<const view_marks> frame;
    try {
        frame = looking_.next_frame();
    } catch (const std::bad_alloc&) {
        return;  // the frame before stays on show; the next is tried at its time
    }
    if (!frame) return;
    last_frame_ = now_();
    backend_->present_view(std::move(frame), colour_, tone_of(*looking_.shown()));
    // After the frame, so that a title that says the view is complete comes with its picture.
    update_title();
}

bool session::view_turn() {
    if (!frame_due()) return true;
    // A turn ends for what came during it (a key too: it is a report), and for a key waiting
    // once the drawing is done, which ends the run.
    backend_->wait_for_events(std::chrono::milliseconds(0));
    if (backend_->reports_waiting()) return false;
    if (run_.at(stage::waiting_for_key) && !keys_.empty()) return false;
    show_view(true);
    return true;
}

// Now and then while drawing: the display answers, and shows the screen at its pace.
void session::poll_display() {
    pixels_since_poll_ = 0;
    if (!frame_due()) return;
    backend_->wait_for_events(std::chrono::milliseconds(0));
    take_reports();
    present({});
}

void session::wait_for_events(std::chrono::milliseconds longest) {
    // While a view fills in, or a video is made, no wait is longer than a frame; a video played
    // waits for its next frame.
    if (looking_.filling_in() || video_.busy()) longest = std::min(longest, backend_->frame_interval());
    if (played_)
        longest = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(played_->due - now_()),
                             std::chrono::milliseconds(0), longest);
    backend_->wait_for_events(longest);
    take_reports();
    follow_video();
}

// A wait of a paced drawing, cut into short ones so that the display answers meanwhile.
void session::wait(std::chrono::milliseconds length) {
    constexpr auto longest_wait = std::chrono::milliseconds(20);
    const auto until = now_() + length;
    for (auto now = now_(); now < until && !run_.ending(); now = now_()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        wait_for_events(std::min(left, longest_wait));
        if (frame_due()) present({});
    }
}

void session::set_video_mode() {
    screen_.fill(0);
    if (on_screen_) on_screen_->home();
    changed_.add(row_band::whole());
}

void session::clear_screen() {
    set_video_mode();
    present({});
}

void session::set_pixels(std::span<const pixel_position> pixels) {
    for (const pixel_position& pixel : pixels) pixels_since_poll_ += put_pixel(pixel.column, pixel.row);
    if (pixels_since_poll_ >= pixels_between_polls && !updating_) poll_display();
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

// The console services, through the dialogue, at the stages of the run.

void session::write(std::string_view text) {
    if (run_.ending()) return;
    enter_stage(stage::dialogue);
    if (on_screen_) {
        on_screen_->write(text);
        present({});
    } else {
        backend_->write_text(text);
        take_reports();
    }
}

int session::read_number(std::int64_t* value) {
    const auto number = replies_.read_number();
    // With --again, input that has ended before the first reply of a dialogue leaves nothing
    // to draw: the run ends there.
    if (run_.first_reply_again() && !number && replies_.ended()) run_.end();
    if (!number) return replies_.ended() ? -1 : 0;
    run_.reply_read(*number);
    *value = *number;
    return 1;
}

int session::next_reply_byte() {
    if (run_.ending()) return -1;
    if (!typed_ahead_.empty()) {
        // Shown as typed, so that the prompts read answered.
        const char typed = typed_ahead_.front();
        typed_ahead_.erase(0, 1);
        backend_->write_text(std::string_view(&typed, 1));
        take_reports();
        return static_cast<unsigned char>(typed);
    }
    int byte = -1;
    if (on_screen_) {
        byte = typed_replies_.next_byte([this] { return read_line(); });
    } else {
        byte = backend_->next_reply_byte();
        take_reports();
    }
    return run_.ending() ? -1 : byte;
}

std::string session::read_line() {
    screen_dialogue& dialogue = *on_screen_;
    dialogue.begin_reply();
    present(dialogue.cursor_rows());
    for (;;) {
        // Keys typed after the closing key stay in the buffer for the next reply.
        bool fed = false;
        while (!dialogue.reply_complete()) {
            const auto key = keys_.take();
            if (!key) break;
            dialogue.feed(*key);
            fed = true;
        }
        // A key shows the cursor at once; otherwise it blinks.
        if (dialogue.blink() || fed) present(dialogue.cursor_rows());
        if (dialogue.reply_complete() || run_.ending()) break;
        wait_for_events(std::chrono::ceil<std::chrono::milliseconds>(dialogue.next_blink() - now_()));
    }
    std::string line = dialogue.end_reply();
    present(dialogue.cursor_rows());
    return run_.ending() ? std::string() : line;
}

int session::read_key() {
    if (run_.ending()) return -1;
    run_.ask_for_key();
    enter_stage(stage::waiting_for_key);
    present(row_band::whole());
    int key = -1;
    if (!on_screen_) {
        key = backend_->read_key(replies_.take_pending());
        take_reports();
    } else {
        // As on the PC, getch reads the keyboard itself, not what a reply left in its line.
        // A wait is cut into pieces, so that the run sees a close request.
        constexpr auto longest_key_wait = std::chrono::milliseconds(500);
        for (;;) {
            if (const auto typed = keys_.take()) {
                key = typed->code;
                break;
            }
            if (run_.ending()) break;
            wait_for_events(longest_key_wait);
        }
    }
    run_.key_came(key);
    return key;
}

// The drawing: the loop over its parts (a pace, a recording's frames) around the tree's own
// drawing of each, and what a long drawing reports.

void session::draw(std::uint32_t count, const part_drawer& draw_part) {
    if (run_.ending()) return;
    enter_stage(stage::drawing);
    drawing_.begin(count);
    // A view asked for at the start is shown as soon as there are points to show.
    if (const auto size = backend_->view_size(); start_view_ && size) {
        view_gesture start{view_gesture::kind::go_to};
        start.width = size->first;
        start.height = size->second;
        start.rect = *start_view_;
        take_gestures(std::span(&start, 1));
        update_title();
    }
    picture_recipe made = recipe();
    if (const view* shown = looking_.shown()) made.shown = *shown;
    backend_->show_recipe(made);
    if (!drawing_.plan().in_parts()) {
        draw_part(count, {0, count});
        return;
    }
    for (std::uint64_t done = 0; done < count && !run_.ending();) {
        const std::uint64_t stop = next_drawing_stop(drawing_.plan(), done, count);
        draw_part(static_cast<std::uint32_t>(stop - done), {done, count});
        done = stop;
        if (const auto left = drawing_.after_part(screen_, done); left.count() > 0) wait(left);
        drawing_progress(done, count);
    }
}

void session::drawing_progress(std::uint64_t done, std::uint64_t total) {
    drawing_.progress(done, total);
    if (looking_.follow(done, [this] { return view_turn(); })) show_view(true);
    update_title();
    backend_->drawing_progress(done, total);
    take_reports();
    poll_display();
}

// The pictures kept.

picture_recipe session::recipe() const {
    picture_recipe made;
    made.software = software_;
    made.replies = run_.replies();
    made.colour = colour_;
    made.count = drawing_.count();
    made.look = look_;
    made.attractor = attractor_;
    return made;
}

picture_recipe session::shown_recipe() const {
    picture_recipe shown = recipe();
    if (const view* now = looking_.shown()) {
        shown.shown = *now;
        if (tones_.shaded) shown.shaded = tone_of(*now);
    }
    return shown;
}

picture_made session::picture() {
    return {screen_,
            colour_,
            looking_.walker(),
            drawing_.take_recording(),
            recipe(),
            [this](std::uint64_t done, std::uint64_t total) { backend_->drawing_progress(done, total); },
            [this](std::uint64_t done, std::uint64_t total) { backend_->frames_progress(done, total); }};
}

bool session::next_picture() {
    if (!again_ || !run_.key_came() || run_.ending()) return false;
    outputs_.write_picture(picture());
    run_.start_again();
    drawing_.start_picture();
    return true;
}

int session::finish() {
    const run_end how{run_.failed(), run_.key_was_asked(),
                      run_.ending() && run_.at(stage::drawing) && drawing_.records()};
    enter_stage(stage::ended);
    // The run is over: the backend goes, and with it anything it still held (the window). One
    // on the standard streams stays while the pictures are saved, to show a long save's
    // progress as it showed the drawing's.
    if (!backend_->keeps_dialogue_as_text()) show_on(nullptr);
    const bool saved = outputs_.finish(how, picture());
    show_on(nullptr);
    return saved ? 0 : 1;
}

}  // namespace platform
