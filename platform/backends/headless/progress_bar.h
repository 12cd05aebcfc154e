#pragma once
// A progress bar for long drawings on a terminal: the share done, the rate and the time left,
// shown once a drawing has taken a second, on a line of its own, and erased when it ends.
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/system/failure.h"

namespace platform {

// What a bar counts: a drawing's iterations, or a video's frames.
enum class progress_of { iterations, frames };

// The bar's line for `width` columns, e.g. "[#####.....]  50%  1.40 G it/s  2 s left", or
// "[#####.....]  50%  150 of 300 frames  2 s left".
std::string progress_line(std::uint64_t done, std::uint64_t total, double seconds, int width,
                          progress_of counted = progress_of::iterations);

class progress_bar {
public:
    explicit progress_bar(int fd, progress_of counted = progress_of::iterations) : fd_(fd), counted_(counted) {}
    // Reports progress; the first report starts the clock. Both say a failure only where the
    // terminal has gone.
    [[nodiscard]] failure update(std::uint64_t done, std::uint64_t total);
    // Removes the bar, if it is shown.
    [[nodiscard]] failure erase();

private:
    int fd_;
    progress_of counted_;
    bool started_ = false, shown_ = false;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace platform
