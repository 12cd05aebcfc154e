#pragma once
// The screen as a run's sink (parallel_run.h): each worker marks the window points it reaches
// in a byte of its own, the cheapest memory there is, and publishes them every block of steps
// to a table of bits that all share; the run's thread merges those into the screen as it goes.
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/plotting_window.h"
#include "engine/step_double.h"
#include "engine/walk.h"
#include "engine/walk_side_by_side.h"
#include "platform/port/drawing_part.h"
#include "platform/screen/screen.h"
#include "platform/services/graphics.h"

namespace engine {

// The lanes as the workers call them. The page's build without threads has the browser's calls
// unwind and resume the stack (ASYNCIFY), which instruments every function that may reach one,
// as work() does through show_progress; inlined into work(), the lanes were instrumented too,
// and ran about 8 % slower. A pointer the optimizer cannot see through keeps them apart.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline decltype(&walk_side_by_side) volatile const walk_lanes_apart = walk_side_by_side;
#else
constexpr auto walk_lanes_apart = walk_side_by_side;
#endif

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
walk_point walk_to_screen(const walk_start& start, std::uint32_t count);

// Eight marks (bytes of 0 or 1) as the bits of one byte, the first the lowest: a multiplication
// moves each byte's bit to its place in the top byte, and no two of them meet or carry.
inline unsigned eight_marks(const std::uint8_t* marks) {
    std::uint64_t bytes;
    std::memcpy(&bytes, marks, sizeof bytes);
    if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
    return static_cast<unsigned>((bytes * 0x0102040810204080u) >> 56);
}

// Only new bits are merged, so that a merge of a picture that has filled in is a quick pass.
class screen_sink {
public:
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

}  // namespace engine
