#pragma once
// A run on every core (engine.h tells how it keeps the serial loop's picture), whose points go
// to its sink: the screen (screen_sink.h) or a view's marks (view_sink.h).
//
// A sink gives the run its worker's part (`worker`: its own table of the points it reaches,
// the lanes it walks them with, `walk_group` and `walk_one`, and how it publishes them between
// blocks of `block_steps` steps), what it shows as the run goes (`look`, on the run's thread),
// where a held-back point goes once its chunk is checked (`index_of`, `commit`), and the run
// again on one thread where a walk had not converged (`walk_again`); `prepare` is told the
// threads before any starts, `begin` and `end` bracket the run, `given_up` stops it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/step_double.h"
#include "engine/walk.h"
#include "engine/walk_side_by_side.h"
#include "platform/services/random.h"
#include "platform/system/cores.h"

namespace engine {

constexpr std::uint32_t smallest_chunk = 1u << 14;  // eight of them fill a worker's lanes
constexpr unsigned chunks_per_thread = 128;         // enough for the threads to finish together
constexpr std::uint64_t most_chunks = 2048;         // so that the held-back points stay a few MB at any core count
// Each worker keeps a byte per window point (reached_bytes, 300 KB): with at most 48 of them
// the memory stays under 32 MB however many cores there are, and 48 cores draw the longest
// count in about a quarter of a second.
constexpr unsigned most_workers = 48;
constexpr auto merge_interval = std::chrono::milliseconds(50);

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

// A run of `count` iterations from `start` on every core, its points going to `Sink`.
template <typename Sink>
class parallel_run {
    static constexpr std::uint32_t lanes = walk_lanes;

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

}  // namespace engine
