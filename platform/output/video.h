#pragma once
// Videos through FFmpeg's libraries: frames of one size (the picture stage's, RGBA), encoded
// as the file's name asks, .mp4 as H.264 (libx264; FFmpeg's own MPEG-4 part 2 where that is
// missing, said in a note) and .webm as VP9 (libvpx-vp9), both in yuv420p. The file is written
// as it goes (write_file.h), in parts of a second that each play once written: an MP4 in
// fragments, a WebM in clusters, its index at the end. A build without the libraries refuses
// videos.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/output/write_file.h"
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

    // Writes onto `file`, which must outlive it.
    video_encoder(const video_settings& settings, file_as_it_goes& file);
    ~video_encoder();
    video_encoder(const video_encoder&) = delete;
    video_encoder& operator=(const video_encoder&) = delete;

    // Why it could not be made ready (nothing where it is).
    const failure& failed() const { return failed_; }
    // What is worth saying of the encoder chosen (another than the format's usual one), or "".
    const std::string& note() const { return note_; }

    // The next frame, of the settings' size. A failure ends the video: the parts written whole
    // before it still play.
    [[nodiscard]] failure add(const rgba_frame& frame);
    // How many frames the file's whole parts hold, and where the last one ends.
    int frames() const { return frames_; }
    std::int64_t whole_bytes() const { return whole_bytes_; }
    // The frames the encoder still holds, and the trailer that makes the file whole; then
    // frames() is every frame. On a failure (the reason), the file is whole only up to
    // whole_bytes(). The video is over then.
    [[nodiscard]] failure finish();

private:
    std::unique_ptr<video_codec> codec_;
    failure failed_;
    std::string note_;
    int frames_ = 0;
    std::int64_t whole_bytes_ = 0;
};

}  // namespace platform
