#include "tree/engine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/services/graphics.h"
#include "platform/services/random.h"
#include "platform/system/cores.h"
#include "tree/draw.h"
#include "tree/file_scope.h"
#include "tree/step_double.h"
#include "tree/table.h"
#include "tree/walk_side_by_side.h"

namespace tree {

namespace {

constexpr std::uint32_t smallest_chunk = 1u << 14;  // eight of them fill a worker's lanes
constexpr unsigned chunks_per_thread = 128;         // enough for the threads to finish together
constexpr std::uint64_t most_chunks = 2048;         // so that the held-back points stay a few MB at any core count
// Each worker keeps a byte per window point (reached_bytes, 300 KB): with at most 48 of them
// the memory stays under 32 MB however many cores there are, and 48 cores draw the longest
// count in about a quarter of a second.
constexpr unsigned most_workers = 48;
constexpr auto merge_interval = std::chrono::milliseconds(50);
constexpr std::uint64_t steps_between_publishing = 1u << 18;  // per lane: about 6 ms
// A view's steps cost more, and a view given up must stop at once: its blocks are shorter.
constexpr std::uint64_t view_steps_between_looks = 1u << 14;

constexpr std::uint32_t lanes = walk_lanes;

// The lanes as the workers call them. The page's build without threads has the browser's calls
// unwind and resume the stack (ASYNCIFY), which instruments every function that may reach one,
// as work() does through show_progress; inlined into work(), the lanes were instrumented too,
// and ran about 8 % slower. A pointer the optimizer cannot see through keeps them apart.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
decltype(&walk_side_by_side) volatile const walk_lanes_apart = walk_side_by_side;
#else
constexpr auto walk_lanes_apart = walk_side_by_side;
#endif

// Walks `steps` iterations from `point`, advancing the generator `state`; `visit` sees each
// new point.
template <typename Visit>
walk_point walk(const walk_table& table, walk_point point, std::uint32_t& state, std::uint64_t steps, Visit visit) {
    std::uint32_t s = state;
    for (std::uint64_t n = 0; n < steps; ++n) {
        s = platform::next_rand_state(s);
        point = exact_step(table, point, platform::rand_value(s));
        visit(point);
    }
    state = s;
    return point;
}

// The points found, on their way to the screen: where plots would set them, in batches of one
// call to the platform each.
class pixel_batch {
public:
    void add(int index) {
        if (index < 0) return;
        pixels_[size_++] = {plot_column(window_px(index)), plot_row(window_py(index))};
        if (size_ == pixels_.size()) send();
    }
    void send() {
        platform::set_pixels({pixels_.data(), size_});
        size_ = 0;
    }

private:
    std::array<platform::pixel_position, 4096> pixels_;
    std::size_t size_ = 0;
};

// The one write of the file-scope state: what the serial loop leaves after `count` iterations.
void finish_state(walk_point end, std::uint32_t initial_state, std::uint32_t count) {
    using namespace file_scope;
    x = newx = end.x;
    y = end.y;
    i = count + 1;
    const std::uint32_t state = platform::rand_state_after(initial_state, count);
    platform::set_rand_state(state);
    j = static_cast<std::int16_t>(platform::rand_value(state));
    k = static_cast<std::int16_t>(pick_map(j));
}

// Eight marks (bytes of 0 or 1) as the bits of one byte, the first the lowest: a multiplication
// moves each byte's bit to its place in the top byte, and no two of them meet or carry.
unsigned eight_marks(const std::uint8_t* marks) {
    std::uint64_t bytes;
    std::memcpy(&bytes, marks, sizeof bytes);
    if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
    return static_cast<unsigned>((bytes * 0x0102040810204080u) >> 56);
}

// The worker threads of a run, joined however the run ends. (std::jthread would be this, but
// the browser build's library has none.)
class worker_threads {
public:
    // Up to `count` threads: as many as the system lets the program start (a process limit, a
    // container's limit on tasks, or the memory for their stacks may refuse some, or all).
    template <typename Work>
    worker_threads(unsigned count, Work work) {
        try {
            threads_.reserve(count);
            for (unsigned n = 0; n < count; ++n) threads_.emplace_back(work);
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {}
    }
    unsigned started() const { return static_cast<unsigned>(threads_.size()); }
    ~worker_threads() {
        for (auto& thread : threads_) thread.join();
    }
    worker_threads(const worker_threads&) = delete;
    worker_threads& operator=(const worker_threads&) = delete;

private:
    std::vector<std::thread> threads_;
};

struct chunk_record {
    walk_point start{}, end{};
};

// Adds each point to a view's marks, which the workers share.
struct view_adder {
    const view_plot* view;
    void operator()(walk_point p) const { view->add(view->mapping.pixel_of(p.x, p.y)); }
};

class parallel_run {
public:
    parallel_run(std::uint32_t count, std::int64_t color, const engine_settings& settings,
                 const platform::drawing_part& where)
        : parallel_run(count, color, settings, where, {file_scope::x, file_scope::y}, platform::rand_state(),
                       current_table(), nullptr) {}

    // The points of a drawing again, from `start` and `state`, into a view: its marks take the
    // place of the screen, and nothing of the run's state changes.
    parallel_run(std::uint32_t count, const walk_table& table, std::uint32_t state, const view_plot& view,
                 const engine_settings& settings)
        : parallel_run(count, 0, settings, {}, {0.0f, 0.0f}, state, table, &view) {}

private:
    parallel_run(std::uint32_t count, std::int64_t color, const engine_settings& settings,
                 const platform::drawing_part& where, walk_point start, std::uint32_t state, const walk_table& table,
                 const view_plot* view)
        : count_(count), color_(color), settings_(settings), where_(where), start_(start), initial_state_(state),
          table_(table), view_(view) {
        threads_ = std::min(settings.threads ? settings.threads : platform::usable_cores(), most_workers);
        // Threads need many chunks to finish together; one thread needs only enough to fill its lanes.
        const std::uint64_t wanted =
            threads_ == 1 ? lanes : std::min<std::uint64_t>(std::uint64_t{threads_} * chunks_per_thread, most_chunks);
        chunk_ = settings.chunk ? settings.chunk
                                : std::max<std::uint64_t>(smallest_chunk, (std::uint64_t{count} + wanted - 1) / wanted);
        // The last groups of chunks are four times shorter, two a thread, so that the threads
        // finish within the time of a short group of each other. The long chunks come in whole
        // groups: a group walks its lanes together only as far as its shortest chunk.
        small_ = chunk_;
        if (!settings.chunk && threads_ > 1 && chunk_ / 4 >= smallest_chunk) {
            const std::uint64_t tail = std::uint64_t{2} * threads_ * lanes * (chunk_ / 4);
            if (2 * tail <= count) {
                small_ = chunk_ / 4;
                long_chunks_ = static_cast<std::uint32_t>((count - tail) / chunk_ / lanes * lanes);
            }
        }
        // The rest in chunks as even as can be (unless their length is asked for), so that the last
        // is not much shorter than the others.
        const std::uint64_t rest = count - first_of(long_chunks_);
        const std::uint64_t pieces = (rest + small_ - 1) / small_;
        if (!settings.chunk) small_ = (rest + pieces - 1) / pieces;
        chunks_ = long_chunks_ + static_cast<std::uint32_t>((rest + small_ - 1) / small_);
        threads_ = std::min<unsigned>(threads_, (chunks_ + lanes - 1) / lanes);
        records_.resize(chunks_);
        held_points_.assign(std::size_t{chunks_} * settings.held_back, -1);
        // Decided before any worker starts, which reads it (threads_ may change as they start).
        own_counts_ = view_ && view_->marks.counted() && view_->marks.pixels() <= settings.most_own_counted &&
                      std::uint64_t{threads_} * view_->marks.pixels() <= settings.own_counts;
        if (view_) return;  // a view's marks are shared: no table of the window, no screen
        shown_.assign(window_bit_bytes, 0);
        published_ = std::make_unique<std::atomic<std::uint8_t>[]>(window_bit_bytes);
        before_ = std::make_unique<platform::screen_pixels>();
        for (int at = 0; at < window_bit_bytes; ++at) published_[at].store(0, std::memory_order_relaxed);
    }

public:
    // The display looks at the screen only through the progress hook, between merges: never
    // at a half-merged screen.
    engine_report run() {
        if (view_) return run_updating();
        platform::begin_screen_update();
        const engine_report report = run_updating();
        platform::end_screen_update();
        if (!report.stopped) report_progress(count_);
        return report;
    }

private:
    engine_report run_updating() {
        if (!view_) *before_ = platform::screen();
        if (threads_ == 1) {
            // One core (or no threads at all, as in a browser without them): the walks run
            // here, and the screen is brought up to date between their blocks of steps.
            on_this_thread_ = true;
            work();
        } else {
            const worker_threads workers(threads_, [this] { work(); });
            // The chunks go to whichever workers there are; with none, this thread walks them all.
            threads_ = std::max(workers.started(), 1u);
            if (workers.started() == 0) {
                on_this_thread_ = true;
                work();
            }
            // Meanwhile, the points found so far go to the screen, so that the tree fills in live.
            std::unique_lock lock(mutex_);
            while (!all_done_.wait_for(lock, merge_interval, [this] { return finished_ == threads_; })) {
                lock.unlock();
                show_progress();
                lock.lock();
            }
        }  // the workers are joined here
        if (stop_.load()) {
            engine_report stopped;
            stopped.stopped = true;
            return stopped;
        }
        if (!view_) merge();

        engine_report report;
        report.chunks = chunks_;
        report.threads = threads_;
        walk_point end;
        const bool all_walked = std::uint64_t{next_group_.load()} * lanes >= chunks_;
        const bool committed = all_walked && check_and_commit(report, end);
        if (view_) {
            // A walk that had not converged: the view is walked again on this thread alone.
            if (!committed) {
                report.serial_fallback = true;
                view_->marks.clear();
                std::uint32_t state = initial_state_;
                walk_point point = start_;
                for (std::uint64_t left = count_; left > 0 && !stopping();) {
                    const std::uint64_t block = std::min<std::uint64_t>(left, view_steps_between_looks * lanes);
                    point = walk(table_, point, state, block, plot_in_view());
                    left -= block;
                }
            }
            return report;
        }
        batch_.send();  // the screen's: a view's thread never calls the platform
        if (committed) {
            finish_state(end, initial_state_, count_);
        } else {
            report.serial_fallback = true;
            platform::put_screen(*before_);
            file_scope::x = start_.x;
            file_scope::y = start_.y;
            platform::set_rand_state(initial_state_);
            draw_fast_serial(count_, color_);
        }
        return report;
    }

    // The progress of this drawing, as the part of the whole that it is.
    void report_progress(std::uint64_t done) {
        if (where_.whole)
            platform::drawing_progress(where_.before + done, where_.whole);
        else
            platform::drawing_progress(done, count_);
    }

    // From the thread that runs the drawing: a run that ends meanwhile stops the workers.
    void show_progress() {
        // A view's marks are shown as they fill in, by whoever asked for them; a view no
        // longer wanted stops the workers.
        if (view_) {
            if (view_->how.given_up()) stop_.store(true);
            if (view_->how.walked) view_->how.walked(done_.load());
            // On the only thread, between blocks: the display's turn.
            if (on_this_thread_ && view_->how.turn && !view_->how.turn()) stop_.store(true);
            return;
        }
        merge();
        report_progress(done_.load());
        if (platform::drawing_cancelled()) stop_.store(true);
    }

    std::uint64_t first_of(std::uint32_t chunk) const {
        if (chunk <= long_chunks_) return std::uint64_t{chunk} * chunk_;
        return std::uint64_t{long_chunks_} * chunk_ + std::uint64_t{chunk - long_chunks_} * small_;
    }
    std::uint64_t length_of(std::uint32_t chunk) const {
        return std::min<std::uint64_t>(chunk < long_chunks_ ? chunk_ : small_, count_ - first_of(chunk));
    }
    std::uint64_t held_of(std::uint32_t chunk) const {
        return std::min<std::uint64_t>(settings_.held_back, length_of(chunk));
    }

    // Takes chunks eight at a time and walks them side by side (walk_side_by_side.h). The points
    // go into the worker's own table first (plain memory, the cheapest there is) and are
    // published every block of steps to the table of bits that all workers share and the
    // merging thread reads, where only new bits are written.
    void work() {
        // A worker whose own table cannot be had (memory is short) takes no chunk: the others
        // walk them, and where chunks are left unwalked the drawing is done serially.
        std::vector<std::uint8_t> own;
        std::optional<platform::count_batch> batch;  // a view's points, on their way to its marks
        try {
            if (!view_)
                own.assign(reached_bytes, 0);
            else
                batch.emplace(view_->marks, own_counts_);
        } catch (const std::bad_alloc&) {
            std::lock_guard lock(mutex_);
            ++finished_;
            all_done_.notify_one();
            return;
        }
        const walk_table table = table_;
        std::uint8_t* const reached = own.data();
        const auto plot = [reached, &table](walk_point p) { mark_reached(reached, window_index(table, p)); };
        // A plain view's bits are the workers' own to set: they go straight to the marks.
        const bool counted = view_ && view_->marks.counted();
        const std::optional<view_plot> mine =
            view_ ? std::optional<view_plot>(view_plot{view_->mapping, view_->marks, view_->how,
                                                       counted ? &*batch : nullptr,
                                                       counted ? batch->own_counts() : nullptr})
                  : std::nullopt;
        std::uint64_t walked_since = 0;  // points of a view since its batch last went out
        const auto publish = [&] {
            if (view_) {
                batch->send_some(std::exchange(walked_since, 0));
                return;
            }
            for (int at = 0; at < window_bit_bytes; ++at) {
                const unsigned bits = eight_marks(reached + at * 8);
                if (bits & ~published_[at].load(std::memory_order_relaxed))
                    published_[at].fetch_or(static_cast<std::uint8_t>(bits), std::memory_order_relaxed);
            }
        };
        // A stop is looked at between blocks of steps, a few milliseconds apart.
        for (std::uint32_t group; !stopping() && (group = next_group_.fetch_add(1)) * lanes < chunks_;) {
            const std::uint32_t first_chunk = group * lanes;
            const std::uint32_t count = std::min<std::uint32_t>(lanes, chunks_ - first_chunk);
            walk_point points[lanes]{};
            std::uint32_t states[lanes]{};
            std::uint64_t left[lanes]{};
            for (std::uint32_t lane = 0; lane < count; ++lane) {
                left[lane] = begin_chunk(first_chunk + lane, points[lane], states[lane]);
            }
            // A last group of fewer chunks walks side by side all the same: the lanes it does
            // not fill repeat its first walk, whose points they set again.
            for (std::uint32_t lane = count; lane < lanes; ++lane) {
                points[lane] = points[0];
                states[lane] = states[0];
                left[lane] = left[0];
            }
            {
                std::uint64_t together = *std::min_element(left, left + lanes);
                for (auto& steps : left) steps -= together;
                while (together > 0 && !stopping()) {
                    const std::uint64_t block =
                        std::min(together, view_ ? view_steps_between_looks : steps_between_publishing);
                    if (!view_) {
                        walk_lanes_apart(table, points, states, block, reached);
                    } else if (count == lanes) {
                        walk_side_by_side_view(table, points, states, block, *mine);
                    } else {
                        // A shaded view counts every point: the lanes that repeat a walk may not
                        // add it again, so a last group of fewer chunks walks them one by one.
                        for (std::uint32_t lane = 0; lane < count; ++lane)
                            points[lane] = walk(table, points[lane], states[lane], block, view_adder{&*mine});
                    }
                    together -= block;
                    done_ += block * count;
                    walked_since += block * count;
                    publish();
                    if (on_this_thread_) show_progress();
                }
            }
            for (std::uint32_t lane = 0; lane < count; ++lane) {
                points[lane] = view_ ? walk(table, points[lane], states[lane], left[lane], view_adder{&*mine})
                                     : walk(table, points[lane], states[lane], left[lane], plot);
                records_[first_chunk + lane].end = points[lane];
                done_ += left[lane];
            }
            publish();
        }
        if (batch) batch->send();  // all of this worker's points are in before it says it is done
        std::lock_guard lock(mutex_);
        ++finished_;
        all_done_.notify_one();
    }

    // The warm-up and the held-back steps of a chunk; returns the steps left to walk.
    std::uint64_t begin_chunk(std::uint32_t chunk, walk_point& point, std::uint32_t& state) {
        const std::uint64_t first = first_of(chunk), held = held_of(chunk);
        // From the origin, unless the warm-up reaches back to the true start.
        const std::uint64_t warm = std::min<std::uint64_t>(chunk == 0 ? 0 : settings_.warm_up, first);
        state = platform::rand_state_after(initial_state_, first - warm);
        point = warm == first ? start_ : walk_point{0.0f, 0.0f};
        point = walk(table_, point, state, warm, [](walk_point) {});
        records_[chunk].start = point;
        int* held_points = held_points_.data() + std::size_t{chunk} * settings_.held_back;
        point = walk(table_, point, state, held, [&](walk_point p) { *held_points++ = index_of(p); });
        done_ += held;
        return length_of(chunk) - held;
    }

    // Brings the screen up to date with what the workers have published: only the bits not
    // shown yet, so that a merge of a picture that has filled in is a quick pass.
    void merge() {
        for (int at = 0; at < window_bit_bytes; ++at) {
            const unsigned fresh = published_[at].load(std::memory_order_relaxed) & ~shown_[at] & 0xffu;
            for (unsigned bit = 0; fresh >> bit; ++bit)
                if (fresh >> bit & 1) show(at * 8 + static_cast<int>(bit));
        }
        batch_.send();
    }

    // Whether the workers are to stop: the run has ended, or the view is no longer wanted.
    bool stopping() {
        if (view_ && view_->how.given_up()) stop_.store(true, std::memory_order_relaxed);
        return stop_.load(std::memory_order_relaxed);
    }

    view_adder plot_in_view() const { return {view_}; }
    // Where a point goes: its window index, or its pixel of the view (either -1 outside).
    int index_of(walk_point p) const {
        return view_ ? static_cast<int>(view_->mapping.pixel_of(p.x, p.y)) : window_index(table_, p);
    }
    // A held-back point, once its chunk is checked: on the screen once, or in the view as often
    // as it comes (a shaded view counts them).
    void commit(int index) {
        if (index < 0) return;
        if (view_)
            view_->marks.add_shared(index);
        else if (!shown(index))
            show(index);
    }

    bool shown(int index) const { return shown_[index >> 3] >> (index & 7) & 1; }
    void show(int index) {
        set_window_bit(shown_.data(), index);
        batch_.add(index);
    }

    // Checks each chunk's start against the end of the one before it, mends those that differ,
    // and plots the held-back steps. False when a walk had not converged by the end of them.
    bool check_and_commit(engine_report& report, walk_point& end) {
        walk_point truth = start_;
        for (std::uint32_t chunk = 0; chunk < chunks_; ++chunk) {
            const std::uint64_t held = held_of(chunk);
            const int* held_points = held_points_.data() + std::size_t{chunk} * settings_.held_back;
            if (records_[chunk].start == truth) {
                for (std::uint64_t n = 0; n < held; ++n) commit(held_points[n]);
                truth = records_[chunk].end;
                continue;
            }
            // Redo the held-back steps from the true point, beside the chunk's own walk.
            ++report.redone;
            std::uint32_t state = platform::rand_state_after(initial_state_, first_of(chunk));
            walk_point own = records_[chunk].start;
            for (std::uint64_t n = 0; n < held; ++n) {
                state = platform::next_rand_state(state);
                own = exact_step(table_, own, platform::rand_value(state));
                truth = exact_step(table_, truth, platform::rand_value(state));
                commit(index_of(truth));
            }
            if (held == length_of(chunk)) continue;  // the whole chunk was held back: truth is its end
            if (!(own == truth)) return false;
            truth = records_[chunk].end;
        }
        end = truth;
        return true;
    }

    const std::uint32_t count_;
    const std::int64_t color_;
    const engine_settings settings_;
    const platform::drawing_part where_;
    const walk_point start_;
    const std::uint32_t initial_state_;
    const walk_table table_;
    const view_plot* const view_;  // the view the points go to, or nullptr: the screen
    bool own_counts_ = false;      // a shaded view's workers count in bytes of their own
    unsigned threads_;
    std::uint64_t chunk_, small_;  // the length of the long chunks and of those after them
    std::uint32_t long_chunks_ = 0;
    std::uint32_t chunks_;

    std::vector<chunk_record> records_;
    std::vector<int> held_points_;
    std::vector<std::uint8_t> shown_;  // window points already on the screen, a bit each
    pixel_batch batch_;
    std::unique_ptr<std::atomic<std::uint8_t>[]> published_;  // the points the workers have published, a bit each
    std::unique_ptr<platform::screen_pixels>
        before_;  // the screen before the run, for a serial redraw (on the heap: it is large)
    bool on_this_thread_ = false;
    std::atomic<bool> stop_{false};  // the run has ended: the workers stop between blocks

    std::atomic<std::uint32_t> next_group_{0};
    std::atomic<std::uint64_t> done_{0};
    std::mutex mutex_;
    std::condition_variable all_done_;
    unsigned finished_ = 0;
};

}  // namespace

engine_report draw_in_parallel(std::uint32_t count, std::int64_t color, const engine_settings& settings,
                               const platform::drawing_part& where) {
    if (count == 0) {
        file_scope::i = 1;  // the loop's test fails at once and leaves everything else as it was
        return {};
    }
    // Where the run's own tables cannot be had (memory is short), the drawing is serial.
    std::optional<parallel_run> run;
    try {
        run.emplace(count, color, settings, where);
    } catch (const std::bad_alloc&) {
        draw_fast_serial(count, color);
        engine_report serial;
        serial.serial_fallback = true;
        return serial;
    }
    return run->run();
}

void walk_view(const walk_table& table, std::uint32_t state, std::uint32_t count, platform::view_marks& marks,
               const platform::view_walk& how, const engine_settings& settings) {
    const platform::view_mapping mapping(marks.shown());
    if (count >= parallel_threshold) {
        // On every core, through the lanes, as the drawing went; where memory is short for the
        // run's own tables, on this thread.
        const view_plot plot{mapping, marks, how};
        std::optional<parallel_run> run;
        try {
            run.emplace(count, table, state, plot, settings);
        } catch (const std::bad_alloc&) {}
        if (run) {
            run->run();
            return;
        }
    }
    // Shared, too: a display may read the marks as they fill in. In blocks, with the turns
    // between them.
    walk_point point{0.0f, 0.0f};
    for (std::uint64_t left = count; left > 0 && !how.given_up();) {
        const std::uint64_t block = std::min<std::uint64_t>(left, steps_between_publishing);
        point = walk(table, point, state, block, [&](walk_point p) { marks.add_shared(mapping.pixel_of(p.x, p.y)); });
        left -= block;
        if (left > 0 && how.turn && !how.turn()) break;
    }
}

// The pixels take the drawing colour, which image_draw has made the colour given.
void draw_fast_serial(std::uint32_t count, std::int64_t /*color*/) {
    if (count == 0) {
        file_scope::i = 1;
        return;
    }
    std::uint32_t state = platform::rand_state();
    const std::uint32_t initial_state = state;
    const walk_table table = current_table();
    pixel_batch batch;
    const walk_point end = walk(table, {file_scope::x, file_scope::y}, state, count,
                                [&](walk_point point) { batch.add(window_index(table, point)); });
    batch.send();
    finish_state(end, initial_state, count);
}

}  // namespace tree
