#pragma once
// The drawing as it grows, as an animated GIF: frames of the screen in the 16 colours at
// 640N x 480N (as the window shows it at that scale), each frame only the part of the screen
// that changed since the one before, the last one held a few seconds.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/screen/screen.h"
#include "platform/system/failure.h"

namespace platform {

class gif_writer;

class recording {
public:
    // Why this build cannot record (giflib was missing), or nothing where it can.
    static failure unavailable();

    explicit recording(int scale);
    ~recording();
    recording(const recording&) = delete;
    recording& operator=(const recording&) = delete;

    // The screen at `centiseconds` from the start of the drawing. A frame goes in only when
    // something changed; frames are kept at least min_frame_gap apart (the later screen wins).
    void add(const screen_pixels& pixels, std::uint64_t centiseconds);

    // The whole GIF, with `final_screen` as its last frame, shown for hold_centiseconds; empty
    // if it could not be encoded. The recording is over then.
    std::vector<std::uint8_t> finish(const screen_pixels& final_screen);

    static constexpr std::uint64_t min_frame_gap = 5;  // 20 frames a second at most
    static constexpr std::uint64_t hold_centiseconds = 300;

private:
    void write_pending(std::uint64_t delay);

    int scale_;
    std::unique_ptr<gif_writer> gif_;
    bool any_written_ = false;
    screen_pixels written_{};  // what the frames written so far show
    screen_pixels pending_{};  // the next frame, written once its length is known
    std::uint64_t pending_at_ = 0;
    bool has_pending_ = false;
};

}  // namespace platform
