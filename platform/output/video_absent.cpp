// A build without FFmpeg's libraries (the Windows cross-build, the page): videos are refused
// before a run starts, with the reason.
#include "platform/output/video.h"

namespace platform {

struct video_codec {};

failure video_encoder::unavailable(video_format) {
    return std::string("this build cannot write videos (FFmpeg's libraries were missing)");
}

video_encoder::video_encoder(const video_settings& settings, file_as_it_goes&)
    : failed_(unavailable(settings.format)) {}
video_encoder::~video_encoder() = default;
failure video_encoder::add(const rgba_frame&) { return failed_; }
failure video_encoder::finish() { return failed_; }

}  // namespace platform
