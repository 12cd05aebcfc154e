#pragma once
// Videos through FFmpeg's libraries: frames of one size (the picture stage's, RGBA), encoded
// as the file's name asks, .mp4 as H.264 (libx264; FFmpeg's own MPEG-4 part 2 where that is
// missing, said in a note) and .webm as VP9 (libvpx-vp9), both in yuv420p. The file is made in
// memory, where its muxer may go back to write its index, and written whole by the caller, as
// every file of the program is (write_file.h). A build without the libraries refuses videos.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture/frame.h"
#include "platform/system/failure.h"

namespace platform {

enum class video_format { mp4, webm };

// The format a file's name asks for by its ending (.mp4, .webm; any case), or nothing.
std::optional<video_format> video_format_of(const std::string& path);

struct video_settings {
    video_format format = video_format::mp4;
    int width = 0, height = 0;  // even, as yuv420p needs
    int fps = 30;
};

struct video_codec;

class video_encoder {
public:
    // Why this build cannot write videos of `format` (no FFmpeg, or no encoder for it), or
    // nothing where it can.
    static failure unavailable(video_format format);

    explicit video_encoder(const video_settings& settings);
    ~video_encoder();
    video_encoder(const video_encoder&) = delete;
    video_encoder& operator=(const video_encoder&) = delete;

    // Why it could not be made ready (nothing where it is).
    const failure& failed() const { return failed_; }
    // What is worth saying of the encoder chosen (another than the format's usual one), or "".
    const std::string& note() const { return note_; }

    // The next frame, of the settings' size. A failure ends the video: finish() still gives the
    // frames before it.
    [[nodiscard]] failure add(const rgba_frame& frame);
    // How many frames are in it.
    int frames() const { return frames_; }
    // The whole file (its frames, and the trailer that makes it play); empty with the reason in
    // failed() where it could not be finished. The video is over then.
    std::vector<std::uint8_t> finish();

private:
    std::unique_ptr<video_codec> codec_;
    failure failed_;
    std::string note_;
    int frames_ = 0;
};

}  // namespace platform
