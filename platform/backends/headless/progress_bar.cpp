#include "platform/backends/headless/progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/io/terminal_info.h"
#include "platform/io/write_fd.h"
#include "platform/system/give_back.h"

namespace platform {

namespace {

constexpr double seconds_before_showing = 1.0;
constexpr const char* erase_line = "\r\033[K";  // to the start of the line, and clear it

std::string rate_text(double per_second) {
    char text[32];
    if (per_second >= 1e9)
        std::snprintf(text, sizeof text, "%.2f G it/s", per_second / 1e9);
    else if (per_second >= 1e6)
        std::snprintf(text, sizeof text, "%.0f M it/s", per_second / 1e6);
    else
        std::snprintf(text, sizeof text, "%.0f it/s", per_second);
    return text;
}

}  // namespace

std::string progress_line(std::uint64_t done, std::uint64_t total, double seconds, int width, progress_of counted) {
    const double share = total ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    char share_text[16], full[80];
    std::snprintf(share_text, sizeof share_text, " %3d%%", static_cast<int>(share * 100));
    std::string tail = share_text;
    if (rate > 0) {
        const double left = static_cast<double>(total - done) / rate;
        const std::string count = counted == progress_of::frames
                                      ? std::to_string(done) + " of " + std::to_string(total) + " frames"
                                      : rate_text(rate);
        std::snprintf(full, sizeof full, "%s  %s  %.0f s left", share_text, count.c_str(), std::ceil(left));
        tail = full;
    }
    // The line never reaches the last column, so that the cursor never wraps: the rate and the
    // time left go first when the terminal is narrow, then the bar, then what is left over.
    const int room = std::max(0, width - 1);
    if (static_cast<int>(tail.size()) + 2 > room) tail = share_text;
    const int bar = std::max(0, room - 2 - static_cast<int>(tail.size()));
    const int filled = static_cast<int>(share * bar);
    std::string line(1, '[');
    line.append(static_cast<std::size_t>(filled), '#').append(static_cast<std::size_t>(bar - filled), '.');
    line.append("]").append(tail);
    if (static_cast<int>(line.size()) > room) line.resize(static_cast<std::size_t>(room));
    return line;
}

failure progress_bar::update(std::uint64_t done, std::uint64_t total) {
    const auto now = std::chrono::steady_clock::now();
    if (!started_) {
        started_ = true;
        start_ = now;
    }
    if (done >= total) {
        started_ = false;
        return erase();
    }
    const double seconds = std::chrono::duration<double>(now - start_).count();
    if (seconds < seconds_before_showing) return std::nullopt;
    // The first bar goes on a line of its own: the cursor may stand after a prompt, which the
    // bar must not overwrite (nor its erasing remove).
    if (!shown_) accept_escape_sequences(fd_);
    std::string line(shown_ ? "\r" : "\n");
    shown_ = true;
    return write_progress_line(fd_, line.append(progress_line(done, total, seconds, terminal_columns(fd_), counted_)),
                               erase_line, write_fd_or_let_go);
}

failure progress_bar::erase() {
    if (!shown_) return std::nullopt;
    shown_ = false;
    failure lost = write_fd_or_let_go(fd_, erase_line);
    hold_terminal_part(terminal_part::progress_line, fd_, nullptr, nullptr);
    return lost;
}

}  // namespace platform
