#pragma once
// A video made while the run goes on (V): on a thread of its own, so that the display goes on
// answering and the session reads its progress and its end in its own turns; where no thread
// can be started, on the session's, at once. One at a time.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/output/flight_video.h"

namespace platform {

class video_maker {
public:
    // Makes the video, told its progress and when to stop; the note for the title.
    using making = std::function<std::string(const flight_progress& progress, const std::atomic<bool>* stop)>;

    video_maker() = default;
    // Stops one being made (its file keeps the frames so far) and waits for it.
    ~video_maker() { stop(); }
    video_maker(const video_maker&) = delete;
    video_maker& operator=(const video_maker&) = delete;

    // Starts `make`; false (and nothing done) while one is being made.
    bool start(making make);
    // Whether one has been started whose note has not been taken.
    bool busy() const { return started_; }
    // The share of its frames made, while it is being made.
    std::optional<unsigned> percent() const;
    // Its note, once it is done (once); nothing before.
    std::optional<std::string> take_note();
    // Stops one being made, and waits for it; its note is dropped.
    void stop();

private:
    std::thread thread_;
    bool started_ = false;
    std::atomic<bool> stop_{false}, done_{false};
    std::atomic<int> frames_done_{0}, frames_total_{0};
    std::string note_;  // written by the thread before done_, read after it
};

}  // namespace platform
