#include "engine/engine.h"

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

#include "engine/plotting_window.h"
#include "engine/step_double.h"
#include "engine/walk_side_by_side.h"
#include "platform/services/graphics.h"
#include "platform/services/random.h"
#include "platform/system/cores.h"

namespace engine {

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

// The serial loop's points on the screen, in double arithmetic on this thread; the walk's end.
walk_point walk_to_screen(const walk_start& start, std::uint32_t count) {
    std::uint32_t state = start.state;
    const walk_table table = start.table;  // a copy of its own, kept in registers
    pixel_batch batch;
    const walk_point end =
        walk(table, start.point, state, count, [&](walk_point point) { batch.add(window_index(table, point)); });
    batch.send();
    return end;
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

// Where a run's points go. A sink gives the run its worker's part (`worker`: its own table of
// the points it reaches, the lanes it walks them with, and how it publishes them between blocks
// of steps), what it shows as the run goes (`look`), where a held-back point goes once its
// chunk is checked (`index_of`, `commit`), and the run again on one thread where a walk had not
// converged (`walk_again`). Two sinks: the screen, and a view's marks.

// The screen: each worker marks the window points it reaches in a byte of its own and publishes
// them to a table of bits that all share, which the run's thread merges into the screen: only
// new bits, so that a merge of a picture that has filled in is a quick pass.
class screen_sink {
public:
    // A view's steps cost more than the screen's; these are about 6 ms a lane.
    static constexpr std::uint64_t block_steps = steps_between_publishing;

    screen_sink(std::uint32_t count, const platform::drawing_part& where) : count_(count), where_(where) {}

    void prepare(unsigned /*threads*/) {
        shown_.assign(window_bit_bytes, 0);
        published_ = std::make_unique<std::atomic<std::uint8_t>[]>(window_bit_bytes);
        before_ = std::make_unique<platform::screen_pixels>();
        for (int at = 0; at < window_bit_bytes; ++at) published_[at].store(0, std::memory_order_relaxed);
    }

    // The display looks at the screen only through the progress hook, between merges: never
    // at a half-merged screen.
    void begin() {
        platform::begin_screen_update();
        *before_ = platform::screen();
    }
    void end(bool stopped) {
        platform::end_screen_update();
        if (!stopped) report_progress(count_);
    }
    bool given_up() const { return false; }

    class worker {
    public:
        explicit worker(screen_sink& sink) : published_(sink.published_.get()), reached_(reached_bytes, 0) {}
        void walk_group(const walk_table& table, walk_point (&points)[walk_lanes], std::uint32_t (&states)[walk_lanes],
                        std::uint64_t steps, std::uint32_t /*walks*/) {
            // A last group of fewer walks repeats its first in the lanes it does not fill,
            // which set the same points again.
            walk_lanes_apart(table, points, states, steps, reached_.data());
        }
        walk_point walk_one(const walk_table& table, walk_point point, std::uint32_t& state, std::uint64_t steps) {
            std::uint8_t* const reached = reached_.data();
            return walk(table, point, state, steps,
                        [reached, &table](walk_point p) { mark_reached(reached, window_index(table, p)); });
        }
        // Only new bits are written to the shared table.
        void publish(std::uint64_t /*walked*/) {
            const std::uint8_t* const reached = reached_.data();
            for (int at = 0; at < window_bit_bytes; ++at) {
                const unsigned bits = eight_marks(reached + at * 8);
                if (bits & ~published_[at].load(std::memory_order_relaxed))
                    published_[at].fetch_or(static_cast<std::uint8_t>(bits), std::memory_order_relaxed);
            }
        }
        void finish() {}

    private:
        std::atomic<std::uint8_t>* const published_;
        std::vector<std::uint8_t> reached_;  // the worker's own, plain memory, the cheapest there is
    };

    // From the thread that runs the drawing, between merges: true where the run has ended.
    bool look(std::uint64_t done, bool /*on_this_thread*/) {
        merge();
        report_progress(done);
        return platform::drawing_cancelled();
    }
    // Once the workers are done.
    void walked() { merge(); }

    int index_of(const walk_table& table, walk_point p) const { return window_index(table, p); }
    // On the screen once.
    void commit(int index) {
        if (index >= 0 && !shown(index)) show(index);
    }
    void committed() { batch_.send(); }
    // The screen as it was before the run, and the run again on this thread.
    template <typename Stopping>
    walk_point walk_again(const walk_start& start, std::uint32_t count, Stopping) {
        batch_.send();
        platform::put_screen(*before_);
        return walk_to_screen(start, count);
    }

private:
    // The progress of this drawing, as the part of the whole that it is.
    void report_progress(std::uint64_t done) {
        if (where_.whole)
            platform::drawing_progress(where_.before + done, where_.whole);
        else
            platform::drawing_progress(done, count_);
    }
    void merge() {
        for (int at = 0; at < window_bit_bytes; ++at) {
            const unsigned fresh = published_[at].load(std::memory_order_relaxed) & ~shown_[at] & 0xffu;
            for (unsigned bit = 0; fresh >> bit; ++bit)
                if (fresh >> bit & 1) show(at * 8 + static_cast<int>(bit));
        }
        batch_.send();
    }
    bool shown(int index) const { return shown_[index >> 3] >> (index & 7) & 1; }
    void show(int index) {
        set_window_bit(shown_.data(), index);
        batch_.add(index);
    }

    const std::uint32_t count_;
    const platform::drawing_part where_;
    std::vector<std::uint8_t> shown_;  // window points already on the screen, a bit each
    pixel_batch batch_;
    std::unique_ptr<std::atomic<std::uint8_t>[]> published_;  // the points the workers have published, a bit each
    // The screen before the run, for a serial redraw (on the heap: it is large).
    std::unique_ptr<platform::screen_pixels> before_;
};

// A view's marks, which the workers share: a plain view's bits go straight to them; a shaded
// view's counts through each worker's batch (count_batch), in a byte a pixel of its own where
// that is affordable. Shown as they fill in by whoever asked for them, on their own thread.
class view_sink {
public:
    // A view given up must stop at once: its blocks are shorter.
    static constexpr std::uint64_t block_steps = view_steps_between_looks;

    view_sink(const view_plot& view, const engine_settings& settings) : view_(view), settings_(settings) {}

    // Decided before any worker starts, which reads it.
    void prepare(unsigned threads) {
        own_counts_ = view_.marks.counted() && view_.marks.pixels() <= settings_.most_own_counted &&
                      std::uint64_t{threads} * view_.marks.pixels() <= settings_.own_counts;
    }
    void begin() {}
    void end(bool /*stopped*/) {}
    bool given_up() const { return view_.how.given_up(); }

    class worker {
    public:
        explicit worker(const view_sink& sink)
            : batch_(sink.view_.marks, sink.own_counts_), plot_{sink.view_.mapping, sink.view_.marks, sink.view_.how,
                                                                counted(sink) ? &batch_ : nullptr,
                                                                counted(sink) ? batch_.own_counts() : nullptr} {}
        void walk_group(const walk_table& table, walk_point (&points)[walk_lanes], std::uint32_t (&states)[walk_lanes],
                        std::uint64_t steps, std::uint32_t walks) {
            if (walks == walk_lanes) {
                walk_side_by_side_view(table, points, states, steps, plot_);
                return;
            }
            // A shaded view counts every point: the lanes that repeat a walk may not add it
            // again, so a last group of fewer chunks walks them one by one.
            for (std::uint32_t lane = 0; lane < walks; ++lane)
                points[lane] = walk_one(table, points[lane], states[lane], steps);
        }
        walk_point walk_one(const walk_table& table, walk_point point, std::uint32_t& state, std::uint64_t steps) {
            return walk(table, point, state, steps, view_adder{&plot_});
        }
        void publish(std::uint64_t walked) {
            walked_since_ += walked;
            batch_.send_some(std::exchange(walked_since_, 0));
        }
        // All of this worker's points are in before it says it is done.
        void finish() { batch_.send(); }

    private:
        static bool counted(const view_sink& sink) { return sink.view_.marks.counted(); }
        platform::count_batch batch_;  // the points on their way to the marks
        const view_plot plot_;
        std::uint64_t walked_since_ = 0;  // points since the batch last went out
    };

    // A view no longer wanted stops the workers; on the only thread, between blocks, the
    // display takes its turn.
    bool look(std::uint64_t done, bool on_this_thread) {
        if (view_.how.given_up()) return true;
        if (view_.how.walked) view_.how.walked(done);
        return on_this_thread && view_.how.turn && !view_.how.turn();
    }
    void walked() {}

    int index_of(const walk_table&, walk_point p) const { return static_cast<int>(view_.mapping.pixel_of(p.x, p.y)); }
    // In the view as often as it comes (a shaded view counts them).
    void commit(int index) {
        if (index >= 0) view_.marks.add_shared(index);
    }
    void committed() {}
    // The view again on this thread alone, in blocks, until it is given up.
    template <typename Stopping>
    walk_point walk_again(const walk_start& start, std::uint32_t count, Stopping stopping) {
        view_.marks.clear();
        std::uint32_t state = start.state;
        walk_point point = start.point;
        for (std::uint64_t left = count; left > 0 && !stopping();) {
            const std::uint64_t block = std::min<std::uint64_t>(left, block_steps * lanes);
            point = walk(start.table, point, state, block, view_adder{&view_});
            left -= block;
        }
        return point;
    }

private:
    const view_plot& view_;
    const engine_settings settings_;
    bool own_counts_ = false;  // a shaded view's workers count in bytes of their own
};

// A run of `count` iterations from `start` on every core, its points going to `Sink`.
template <typename Sink>
class parallel_run {
public:
    parallel_run(std::uint32_t count, const walk_start& start, Sink& sink, const engine_settings& settings)
        : count_(count), settings_(settings), start_(start), sink_(sink) {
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
        sink_.prepare(threads_);  // before any worker starts (threads_ may change as they start)
    }

    engine_report run() {
        sink_.begin();
        const engine_report report = run_sinking();
        sink_.end(report.stopped);
        return report;
    }

private:
    engine_report run_sinking() {
        if (threads_ == 1) {
            // One core (or no threads at all, as in a browser without them): the walks run
            // here, and the sink is brought up to date between their blocks of steps.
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
            // Meanwhile, the points found so far are shown, so that the tree fills in live.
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
        sink_.walked();

        engine_report report;
        report.chunks = chunks_;
        report.threads = threads_;
        const bool all_walked = std::uint64_t{next_group_.load()} * lanes >= chunks_;
        if (all_walked && check_and_commit(report, report.end)) {
            sink_.committed();
        } else {
            // A walk that had not converged: the run again, on this thread alone.
            report.serial_fallback = true;
            report.end = sink_.walk_again(start_, count_, [this] { return stopping(); });
        }
        return report;
    }

    // From the thread that runs the drawing: a run that ends meanwhile stops the workers.
    void show_progress() {
        if (sink_.look(done_.load(), on_this_thread_)) stop_.store(true);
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

    // Takes chunks eight at a time and walks them side by side (walk_side_by_side.h) into the
    // worker's own part of the sink, which it publishes every block of steps.
    void work() {
        // A worker whose own part cannot be had (memory is short) takes no chunk: the others
        // walk them, and where chunks are left unwalked the run is done serially.
        std::optional<typename Sink::worker> mine;
        try {
            mine.emplace(sink_);
        } catch (const std::bad_alloc&) {
            std::lock_guard lock(mutex_);
            ++finished_;
            all_done_.notify_one();
            return;
        }
        const walk_table table = start_.table;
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
            // not fill repeat its first walk.
            for (std::uint32_t lane = count; lane < lanes; ++lane) {
                points[lane] = points[0];
                states[lane] = states[0];
                left[lane] = left[0];
            }
            {
                std::uint64_t together = *std::min_element(left, left + lanes);
                for (auto& steps : left) steps -= together;
                while (together > 0 && !stopping()) {
                    const std::uint64_t block = std::min(together, Sink::block_steps);
                    mine->walk_group(table, points, states, block, count);
                    together -= block;
                    done_ += block * count;
                    mine->publish(block * count);
                    if (on_this_thread_) show_progress();
                }
            }
            for (std::uint32_t lane = 0; lane < count; ++lane) {
                points[lane] = mine->walk_one(table, points[lane], states[lane], left[lane]);
                records_[first_chunk + lane].end = points[lane];
                done_ += left[lane];
            }
            mine->publish(0);
        }
        mine->finish();
        std::lock_guard lock(mutex_);
        ++finished_;
        all_done_.notify_one();
    }

    // The warm-up and the held-back steps of a chunk; returns the steps left to walk.
    std::uint64_t begin_chunk(std::uint32_t chunk, walk_point& point, std::uint32_t& state) {
        const std::uint64_t first = first_of(chunk), held = held_of(chunk);
        // From the origin, unless the warm-up reaches back to the true start.
        const std::uint64_t warm = std::min<std::uint64_t>(chunk == 0 ? 0 : settings_.warm_up, first);
        state = platform::rand_state_after(start_.state, first - warm);
        point = warm == first ? start_.point : walk_point{0.0f, 0.0f};
        point = walk(start_.table, point, state, warm, [](walk_point) {});
        records_[chunk].start = point;
        int* held_points = held_points_.data() + std::size_t{chunk} * settings_.held_back;
        point = walk(start_.table, point, state, held,
                     [&](walk_point p) { *held_points++ = sink_.index_of(start_.table, p); });
        done_ += held;
        return length_of(chunk) - held;
    }

    // Whether the workers are to stop: the run has ended, or its sink no longer wants it.
    bool stopping() {
        if (sink_.given_up()) stop_.store(true, std::memory_order_relaxed);
        return stop_.load(std::memory_order_relaxed);
    }

    // Checks each chunk's start against the end of the one before it, mends those that differ,
    // and commits the held-back steps. False when a walk had not converged by the end of them.
    bool check_and_commit(engine_report& report, walk_point& end) {
        walk_point truth = start_.point;
        for (std::uint32_t chunk = 0; chunk < chunks_; ++chunk) {
            const std::uint64_t held = held_of(chunk);
            const int* held_points = held_points_.data() + std::size_t{chunk} * settings_.held_back;
            if (records_[chunk].start == truth) {
                for (std::uint64_t n = 0; n < held; ++n) sink_.commit(held_points[n]);
                truth = records_[chunk].end;
                continue;
            }
            // Redo the held-back steps from the true point, beside the chunk's own walk.
            ++report.redone;
            std::uint32_t state = platform::rand_state_after(start_.state, first_of(chunk));
            walk_point own = records_[chunk].start;
            for (std::uint64_t n = 0; n < held; ++n) {
                state = platform::next_rand_state(state);
                own = exact_step(start_.table, own, platform::rand_value(state));
                truth = exact_step(start_.table, truth, platform::rand_value(state));
                sink_.commit(sink_.index_of(start_.table, truth));
            }
            if (held == length_of(chunk)) continue;  // the whole chunk was held back: truth is its end
            if (!(own == truth)) return false;
            truth = records_[chunk].end;
        }
        end = truth;
        return true;
    }

    const std::uint32_t count_;
    const engine_settings settings_;
    const walk_start start_;
    Sink& sink_;
    unsigned threads_;
    std::uint64_t chunk_, small_;  // the length of the long chunks and of those after them
    std::uint32_t long_chunks_ = 0;
    std::uint32_t chunks_;

    std::vector<chunk_record> records_;
    std::vector<int> held_points_;
    bool on_this_thread_ = false;
    std::atomic<bool> stop_{false};  // the run has ended: the workers stop between blocks

    std::atomic<std::uint32_t> next_group_{0};
    std::atomic<std::uint64_t> done_{0};
    std::mutex mutex_;
    std::condition_variable all_done_;
    unsigned finished_ = 0;
};

}  // namespace

engine_report draw_in_parallel(const walk_start& start, std::uint32_t count, const engine_settings& settings,
                               const platform::drawing_part& where) {
    engine_report report;
    report.end = start.point;
    if (count == 0) return report;
    // Where the run's own tables cannot be had (memory is short), the drawing is serial.
    std::optional<screen_sink> screen;
    std::optional<parallel_run<screen_sink>> run;
    try {
        screen.emplace(count, where);
        run.emplace(count, start, *screen, settings);
    } catch (const std::bad_alloc&) {
        report.end = walk_to_screen(start, count);
        report.serial_fallback = true;
        return report;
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
        view_sink sink(plot, settings);
        std::optional<parallel_run<view_sink>> run;
        try {
            run.emplace(count, walk_start{table, {0.0f, 0.0f}, state}, sink, settings);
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

walk_point draw_fast_serial(const walk_start& start, std::uint32_t count) { return walk_to_screen(start, count); }

}  // namespace engine
