// A build without giflib: recordings are refused before a run starts, with the reason.
#include "platform/output/recording.h"

namespace platform {

class gif_writer {};

failure recording::unavailable() { return std::string("this build cannot record (giflib was missing)"); }

recording::recording(int scale) : scale_(scale) {}
recording::~recording() = default;
void recording::add(const screen_pixels&, std::uint64_t) {}
std::vector<std::uint8_t> recording::finish(const screen_pixels&) { return {}; }
void recording::write_pending(std::uint64_t) {}

}  // namespace platform
