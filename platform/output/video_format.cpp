// The video formats by their files' endings, in every build (a build without FFmpeg names the
// ones it cannot write).
#include <algorithm>
#include <cctype>

#include "platform/output/video.h"

namespace platform {

namespace {

const struct {
    const char* ending;
    video_format format;
} endings[] = {{".mp4", video_format::mp4}, {".webm", video_format::webm}};

}  // namespace

std::optional<video_format> video_format_of(const std::string& path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& ending : endings) {
        const std::string text = ending.ending;
        if (lower.size() > text.size() && lower.compare(lower.size() - text.size(), text.size(), text) == 0)
            return ending.format;
    }
    return std::nullopt;
}

}  // namespace platform
